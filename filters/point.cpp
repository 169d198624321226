#include "filters/point.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixel/pixel.h"

namespace kesta {
namespace {

constexpr int32_t kOpaqueWhite = static_cast<int32_t>(0xFFFFFFFFu);
constexpr int32_t kOpaqueBlack = static_cast<int32_t>(0xFF000000u);

size_t pixelCount(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

void convertGray(const int32_t* in, int32_t* out, int width, int height) {
  // Two buffers of one array are either two copies or the same storage; the row kernel reads
  // every group before it writes it, so both work.
  grayWordsRow(in, out, pixelCount(width, height));
}

// The loops below are plain on purpose: they run in any order (no output depends on another
// pixel), so the compiler vectorises them for the target's baseline.

void convertSingle(int32_t* pixels, int width, int height) {
  const size_t n = pixelCount(width, height);
  for (size_t i = 0; i < n; ++i) {
    const int32_t p = pixels[i];
    const int32_t s = red(p) + green(p) + blue(p);
    pixels[i] = s > 380 ? kOpaqueWhite : kOpaqueBlack;
  }
}

void convertInk(int32_t* pixels, int width, int height) {
  const size_t n = pixelCount(width, height);
  size_t i = 0;
#if defined(__SSE2__)
  // SSE2 has no 32-bit multiply; the weights fit 16 bits, so pmaddwd forms the same sum from
  // the byte pairs [blue, red] and [green, alpha] of every word.
  const __m128i brWeights = _mm_set1_epi32((6966 << 16) | 2366);
  const __m128i gWeight = _mm_set1_epi32(23436);
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i below = _mm_set1_epi32(127 * 32768 - 1);  // y > 126 means sum >= 127 << 15
  const __m128i black = _mm_set1_epi32(kOpaqueBlack);
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(p, lowBytes), brWeights),
                                      _mm_madd_epi16(_mm_srli_epi16(p, 8), gWeight));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i),
                     _mm_or_si128(_mm_cmpgt_epi32(sum, below), black));
  }
#endif
  for (; i < n; ++i) {
    const int32_t p = pixels[i];
    // BT.709 luma weights scaled by 32768; the sum is at most 8,355,840, far inside 32 bits.
    const int32_t y = (6966 * red(p) + 23436 * green(p) + 2366 * blue(p)) >> 15;
    pixels[i] = y > 126 ? kOpaqueWhite : kOpaqueBlack;
  }
}

void convertNegative(int32_t* pixels, int width, int height) {
  const size_t n = pixelCount(width, height);
  // 255 - c is c ^ 255 for every channel value 0..255, so the negative is one XOR per word
  // that leaves alpha alone.
  for (size_t i = 0; i < n; ++i) pixels[i] = pixels[i] ^ 0x00FFFFFF;
}

}  // namespace kesta
