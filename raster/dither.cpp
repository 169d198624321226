#include "raster/dither.h"

#include <cstddef>

namespace kesta {
namespace {

// Working level of a pixel: its green channel; shares of error are added to it later.
inline int32_t level(int32_t word) { return (word >> 8) & 0xFF; }

// Final word of a visited pixel, whose level is exactly 0 or 255.
inline int32_t word(int32_t lev) { return (lev & 0xFF) * 0x010101; }

}  // namespace

void doDither(int32_t* pixels, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);

  // One walk down the picture: a row becomes levels just before the row above it passes its
  // error down, and becomes words once its own pixels are settled. Rows further down are not
  // touched yet, so the result is that of three whole-picture passes.
  for (size_t x = 0; x < w; ++x) pixels[x] = level(pixels[x]);
  for (size_t y = 0; y < h; ++y) {
    int32_t* row = pixels + y * w;
    int32_t* below = y + 1 < h ? row + w : nullptr;
    if (below != nullptr) {
      for (size_t x = 0; x < w; ++x) below[x] = level(below[x]);
    }
    for (size_t x = 0; x < w; ++x) {
      const int32_t v = row[x];
      const int32_t n = v > 127 ? 255 : 0;
      row[x] = n;
      const int32_t e = v - n;
      // Each share is divided on its own, truncating toward zero; the remainders are lost.
      if (x + 1 < w) row[x + 1] += (7 * e) / 16;
      if (below != nullptr) {
        if (x > 0) below[x - 1] += (3 * e) / 16;
        below[x] += (5 * e) / 16;
        if (x + 1 < w) below[x + 1] += e / 16;
      }
    }
    for (size_t x = 0; x < w; ++x) row[x] = word(row[x]);
  }
}

}  // namespace kesta
