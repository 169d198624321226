#include "filters/strokes.h"

#include <cstddef>
#include <cstdlib>

#include "pixel/pixel.h"

namespace kesta {

void convertStrokes(int32_t* pixels, int32_t* strokes, int width, int height, bool brightStrokes) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t n = w * h;
  for (size_t i = 0; i < n; ++i) {
    const int32_t g = grayOf(pixels[i]);
    pixels[i] = ARGB(alpha(pixels[i]), g, g, g);
  }
  const int32_t border = brightStrokes ? 0 : 255;
  const int32_t borderWord = border * 0x010101;
  for (size_t y = 0; y < h; ++y) {
    int32_t* out = strokes + y * w;
    if (y == 0 || y + 1 == h || w < 3) {
      for (size_t x = 0; x < w; ++x) out[x] = borderWord;
      continue;
    }
    // The gray words' lowest byte is the gray value.
    const int32_t* up = pixels + (y - 1) * w;
    const int32_t* mid = up + w;
    const int32_t* down = mid + w;
    out[0] = borderWord;
    for (size_t x = 1; x + 1 < w; ++x) {
      const int32_t v = ((down[x - 1] & 255) + 2 * (down[x] & 255) + (down[x + 1] & 255)) -
                        ((up[x - 1] & 255) + 2 * (up[x] & 255) + (up[x + 1] & 255));
      const int32_t hs = ((up[x - 1] & 255) + 2 * (mid[x - 1] & 255) + (down[x - 1] & 255)) -
                         ((up[x + 1] & 255) + 2 * (mid[x + 1] & 255) + (down[x + 1] & 255));
      int32_t edge = std::abs(hs) + std::abs(v);
      edge = edge > 255 ? 255 : edge;
      const int32_t level = brightStrokes ? edge : 255 - edge;
      out[x] = level * 0x010101;
    }
    out[w - 1] = borderWord;
  }
}

}  // namespace kesta
