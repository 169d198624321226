/*
 * Reduces a picture to packed one-bit dots in three separate stages. doDither leaves words whose
 * low byte is 0 or 255, which convertArgbToGrayscale can threshold without further loss into dot
 * bytes that createRawMonochromeData packs eight to a byte.
 */
#include "tests/reference/reference.h"

namespace kesta::ref {

void doDither(int32_t* pixels, int width, int height) {
  const int n = width * height;
  // Pass 1: levels.
  for (int i = 0; i < n; ++i) pixels[i] = (pixels[i] >> 8) & 0xFF;
  // Pass 2: diffusion in raster order.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int32_t v = pixels[y * width + x];
      const int32_t nv = v > 127 ? 255 : 0;
      pixels[y * width + x] = nv;
      // Here v may lie outside 0..255, as received error is not clamped. Division truncates toward
      // zero, where a shift would not: v = 200 gives e = -55 and passes on -24, -10, -17 and -3.
      // Shares falling outside the picture are dropped.
      const int32_t e = v - nv;
      if (x < width - 1) pixels[y * width + x + 1] += (7 * e) / 16;
      if (x > 0 && y < height - 1) pixels[(y + 1) * width + x - 1] += (3 * e) / 16;
      if (y < height - 1) pixels[(y + 1) * width + x] += (5 * e) / 16;
      if (x < width - 1 && y < height - 1) pixels[(y + 1) * width + x + 1] += e / 16;
    }
  }
  // Pass 3: words.
  for (int i = 0; i < n; ++i) pixels[i] = (pixels[i] & 0xFF) * 0x010101;
}

void convertArgbToGrayscale(const int32_t* pixels, int width, int height, int paddedWidth,
                            int8_t* dots) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int32_t p = pixels[y * width + x];
      dots[y * paddedWidth + x] = (p & 0xFF) > 127 ? 1 : 0;
    }
    if (paddedWidth > width) {
      // Padding gets the same dot value as bright pixels.
      for (int x = width; x < paddedWidth; ++x) dots[y * paddedWidth + x] = 1;
    }
  }
}

void createRawMonochromeData(const int8_t* dots, int length, int8_t* packed) {
  // Clears length bytes, not length / 8, so packed must be as long as dots.
  for (int i = 0; i < length; ++i) packed[i] = 0;
  unsigned acc = 0;
  for (int i = 0; i < length; ++i) {
    // The first dot takes the top bit: 1,0,1,0,0,0,0,0 packs to 0xA0.
    if (dots[i] == 1) acc |= 1u << (7 - (i % 8));
    if (i % 8 == 7) {
      packed[i / 8] = static_cast<int8_t>(acc);
      acc = 0;
    }
  }
}

}  // namespace kesta::ref
