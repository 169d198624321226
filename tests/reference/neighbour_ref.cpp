#include "tests/reference/neighbour_ref.h"

#include "pixel/channels.h"
#include "tests/reference/reference.h"

namespace kesta::ref {

void convertRelief(int32_t* pixels, int width, int height) {
  if (width <= 0 || height <= 0) return;
  // The two carried words: entry values of the two pixels visited last.
  int32_t nearer = pixels[0];
  int32_t farther = 0;
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const int32_t c = pixels[y * width + x];
      const int32_t r = farther;
      const int32_t term1 = red(c) - red(r) + 128;
      const int32_t term2 = green(c) - green(r) + 128;
      const int32_t term3 = blue(c) - blue(r) + 128;
      int32_t level = grayValue(term1, term2, term3);
      if (level < 0) level = 0;
      if (level > 255) level = 255;
      pixels[y * width + x] = ARGB(alpha(c), level, level, level);
      farther = nearer;
      nearer = c;
    }
  }
}

void convertStrokes(int32_t* pixels, int32_t* strokes, int width, int height, bool brightStrokes) {
  // Row a, column b of a table weighs the gray value at (x - 1 + a, y - 1 + b).
  const int kernelV[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
  const int kernelH[3][3] = {{1, 2, 1}, {0, 0, 0}, {-1, -2, -1}};

  // Step 1: gray words in place.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int32_t p = pixels[y * width + x];
      const int32_t g = grayValue(red(p), green(p), blue(p));
      pixels[y * width + x] = ARGB(alpha(p), g, g, g);
    }
  }

  // Step 2: edge values; every border, the right-most column included, gets the border value.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int32_t edge = 0;
      const bool border = y == 0 || y == height - 1 || x == 0 || x == width - 1;
      if (!border) {
        int32_t v = 0;
        int32_t h = 0;
        for (int a = 0; a < 3; ++a) {
          for (int b = 0; b < 3; ++b) {
            const int32_t g = blue(pixels[(y - 1 + b) * width + (x - 1 + a)]);
            v += kernelV[a][b] * g;
            h += kernelH[a][b] * g;
          }
        }
        edge = (h < 0 ? -h : h) + (v < 0 ? -v : v);
        if (edge > 255) edge = 255;
      }
      strokes[y * width + x] = brightStrokes ? edge : 255 - edge;
    }
  }

  // Step 3: pack every value as a gray word.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int32_t v = strokes[y * width + x];
      strokes[y * width + x] = ARGB(alpha(v), v, v, v);
    }
  }
}

}  // namespace kesta::ref
