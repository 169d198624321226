#include "raster/dots.h"

#include <cstddef>
#include <cstring>

namespace kesta {

void convertArgbToGrayscale(const int32_t* pixels, int width, int height, int paddedWidth,
                            int8_t* dots) {
  if (height <= 0 || paddedWidth <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t pw = static_cast<size_t>(paddedWidth);
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    const int32_t* in = pixels + y * w;
    int8_t* out = dots + y * pw;
    // Bit 7 of the word is the top bit of its lowest byte: set exactly when that byte > 127.
    for (size_t x = 0; x < w; ++x) out[x] = static_cast<int8_t>((in[x] >> 7) & 1);
    if (pw > w) std::memset(out + w, 1, pw - w);
  }
}

void createRawMonochromeData(const int8_t* dots, int length, int8_t* packed) {
  if (length <= 0) return;
  const size_t n = static_cast<size_t>(length);
  const size_t groups = n / 8;
  for (size_t g = 0; g < groups; ++g) {
    const int8_t* d = dots + g * 8;
    unsigned acc = 0;
    for (unsigned b = 0; b < 8; ++b) acc |= static_cast<unsigned>(d[b] == 1) << (7 - b);
    packed[g] = static_cast<int8_t>(acc);
  }
  // The incomplete last group is dropped; its bytes and the rest of the result stay 0.
  std::memset(packed + groups, 0, n - groups);
}

}  // namespace kesta
