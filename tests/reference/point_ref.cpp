/*
 * Converts pixels one at a time, with no neighbour involved, so the in-place filters never read a
 * word they have already changed. convertGray and convertNegative keep the pixel's alpha, while
 * the two black-and-white filters force it to 255.
 */
#include "pixel/channels.h"
#include "tests/reference/reference.h"

namespace kesta::ref {

// Products are added in this order because double rounding depends on it. The cast truncates: (10,
// 20, 30) gives 18.1, so 18.
int32_t grayValue(int32_t r, int32_t g, int32_t b) {
  const double dr = r;
  const double dg = g;
  const double db = b;
  double t = dr * 0.3;
  t = t + dg * 0.59;
  t = t + db * 0.11;
  return static_cast<int32_t>(t);
}

void convertGray(const int32_t* in, int32_t* out, int width, int height) {
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const int32_t p = in[y * width + x];
      const int32_t v = grayValue(red(p), green(p), blue(p));
      out[y * width + x] = ARGB(alpha(p), v, v, v);
    }
  }
}

void convertSingle(int32_t* pixels, int width, int height) {
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const int32_t p = pixels[y * width + x];
      const int32_t s = red(p) + green(p) + blue(p);
      // A sum of 380 is still black: gray 126 (378) goes black, gray 127 (381) white.
      const int32_t v = s > 380 ? 255 : 0;
      pixels[y * width + x] = ARGB(255, v, v, v);
    }
  }
}

void convertInk(int32_t* pixels, int width, int height) {
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const int32_t p = pixels[y * width + x];
      // The weights add up to 32768, so the shift yields a weighted mean and a gray pixel keeps
      // its exact value.
      const int32_t yl = (6966 * red(p) + 23436 * green(p) + 2366 * blue(p)) >> 15;
      const int32_t v = yl > 126 ? 255 : 0;
      pixels[y * width + x] = ARGB(255, v, v, v);
    }
  }
}

void convertNegative(int32_t* pixels, int width, int height) {
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const int32_t p = pixels[y * width + x];
      pixels[y * width + x] = ARGB(alpha(p), 255 - red(p), 255 - green(p), 255 - blue(p));
    }
  }
}

}  // namespace kesta::ref
