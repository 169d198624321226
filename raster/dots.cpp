#include "raster/dots.h"

#include <cstddef>
#include <cstring>

#include "pixel/vector_paths.h"
#include "raster/dots_rows.h"
#include "raster/pack_rows.h"

namespace kesta {

void convertArgbToGrayscale(const int32_t* pixels, int width, int height, int paddedWidth,
                            int8_t* dots) {
  if (height <= 0 || paddedWidth <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t pw = static_cast<size_t>(paddedWidth);
  if (pw == w) {
    // No padding (a printer width is a multiple of eight): the rows are one run of dots.
    chosenRow(kDotsRows).row(pixels, w * static_cast<size_t>(height), dots);
    return;
  }
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    const int32_t* in = pixels + y * w;
    int8_t* out = dots + y * pw;
    chosenRow(kDotsRows).row(in, w, out);
    if (pw > w) std::memset(out + w, 1, pw - w);
  }
}

void createRawMonochromeData(const int8_t* dots, int length, int8_t* packed) {
  if (length <= 0) return;
  const size_t n = static_cast<size_t>(length);
  const size_t groups = n / 8;
  chosenRow(kPackRows).row(dots, groups, packed);
  // The incomplete last group is dropped; its bytes and the rest of the result are 0.
  std::memset(packed + groups, 0, n - groups);
}

}  // namespace kesta
