#include "filters/ink_rows.h"

#include "pixel/pixel.h"

namespace kesta {

void InkRow_C(int32_t* pixels, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t p = pixels[i];
    // BT.709 luma weights scaled by 32768; the sum is at most 8,355,840, far inside 32 bits.
    const int32_t y = (6966 * red(p) + 23436 * green(p) + 2366 * blue(p)) >> 15;
    pixels[i] = y > 126 ? kOpaqueWhite : kOpaqueBlack;
  }
}

#if KESTA_SSE2
// SSE2 has no 32-bit multiply; the weights fit 16 bits, so pmaddwd forms the same sum from
// the byte pairs [blue, red] and [green, alpha] of every word. Four words a time, unaligned
// loads and stores inside the row; the last n % 4 words take the plain row.
void InkRow_SSE2(int32_t* pixels, size_t n) {
  const __m128i brWeights = _mm_set1_epi32((6966 << 16) | 2366);
  const __m128i gWeight = _mm_set1_epi32(23436);
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i below = _mm_set1_epi32(127 * 32768 - 1);  // y > 126 means sum >= 127 << 15
  const __m128i black = _mm_set1_epi32(kOpaqueBlack);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(p, lowBytes), brWeights),
                                      _mm_madd_epi16(_mm_srli_epi16(p, 8), gWeight));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i),
                     _mm_or_si128(_mm_cmpgt_epi32(sum, below), black));
  }
  InkRow_C(pixels + i, n - i);
}
#endif

#if KESTA_NEON
// Eight words a time, split into their byte planes by vld4 (little-endian: blue, green, red,
// alpha) and put back by vst4. Every weight is 256 h + l with bytes h, l (6966 = 27:54,
// 23436 = 91:140, 2366 = 9:62), so sum = 256 H + L with H = 27r + 91g + 9b <= 32385 and
// L = 54r + 140g + 62b <= 65280, both exact in 16-bit lanes of byte products. The threshold
// 127 << 15 is 256 * 16256, and 256 H + L >= 256 K exactly when H + (L >> 8) >= K. The last
// n % 8 words take the plain row.
void InkRow_NEON(int32_t* pixels, size_t n) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                "byte planes assume little-endian words");
  const uint8x8_t hr = vdup_n_u8(27), hg = vdup_n_u8(91), hb = vdup_n_u8(9);
  const uint8x8_t lr = vdup_n_u8(54), lg = vdup_n_u8(140), lb = vdup_n_u8(62);
  const uint16x8_t below = vdupq_n_u16(16255);
  const uint8x8_t opaque = vdup_n_u8(255);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint8x8x4_t p = vld4_u8(bytes + 4 * i);
    uint16x8_t h = vmull_u8(p.val[2], hr);
    h = vmlal_u8(h, p.val[1], hg);
    h = vmlal_u8(h, p.val[0], hb);
    uint16x8_t l = vmull_u8(p.val[2], lr);
    l = vmlal_u8(l, p.val[1], lg);
    l = vmlal_u8(l, p.val[0], lb);
    const uint8x8_t white = vmovn_u16(vcgtq_u16(vsraq_n_u16(h, l, 8), below));
    const uint8x8x4_t out = {{white, white, white, opaque}};
    vst4_u8(bytes + 4 * i, out);
  }
  InkRow_C(pixels + i, n - i);
}
#endif

}  // namespace kesta
