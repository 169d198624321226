#include "filters/point.h"

#include <cstddef>

#include "filters/ink_rows.h"
#include "pixel/gray_rows.h"
#include "pixel/pixel.h"
#include "pixel/vector_paths.h"

namespace kesta {
namespace {

size_t pixelCount(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

void convertGray(const int32_t* in, int32_t* out, int width, int height) {
  // Two buffers of one array are either two copies or the same storage; the row kernel reads
  // every group before it writes it, so both work.
  grayWordsRow(in, out, pixelCount(width, height));
}

// Single and negative are plain loops on purpose: they run in any order (no output depends on
// another pixel), so the compiler vectorises them for the target's baseline, as well as a
// hand-written kernel would. Ink needs a 32-bit multiply SSE2 lacks and byte planes NEON
// loads in one instruction: its rows are in ink_rows.h.

void convertSingle(int32_t* pixels, int width, int height) {
  const size_t n = pixelCount(width, height);
  for (size_t i = 0; i < n; ++i) {
    const int32_t p = pixels[i];
    const int32_t s = red(p) + green(p) + blue(p);
    pixels[i] = s > 380 ? kOpaqueWhite : kOpaqueBlack;
  }
}

void convertInk(int32_t* pixels, int width, int height) {
  chosenRow(kInkRows).row(pixels, pixelCount(width, height));
}

void convertNegative(int32_t* pixels, int width, int height) {
  const size_t n = pixelCount(width, height);
  // 255 - c is c ^ 255 for every channel value 0..255, so the negative is one XOR per word
  // that leaves alpha alone.
  for (size_t i = 0; i < n; ++i) pixels[i] = pixels[i] ^ 0x00FFFFFF;
}

}  // namespace kesta
