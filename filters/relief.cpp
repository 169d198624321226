#include "filters/relief.h"

#include <cstddef>

#include "pixel/pixel.h"

namespace kesta {

bool convertRelief(int32_t* pixels, int width, int height) {
  if (width <= 0 || height <= 0) return true;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  // The two carried words: entry values of the two pixels visited last.
  int32_t nearer = pixels[0];
  int32_t farther = 0;
  for (size_t x = 0; x < w; ++x) {
    for (size_t y = 0; y < h; ++y) {
      int32_t* at = pixels + y * w + x;
      const int32_t c = *at;
      const int32_t r = farther;
      int32_t level = grayValue(red(c) - red(r) + 128, green(c) - green(r) + 128,
                                blue(c) - blue(r) + 128);
      level = level < 0 ? 0 : (level > 255 ? 255 : level);
      *at = ARGB(alpha(c), level, level, level);
      farther = nearer;
      nearer = c;
    }
  }
  return true;
}

}  // namespace kesta
