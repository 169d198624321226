#include "raster/dots.h"

#include <cstddef>
#include <cstring>

#include "pixel/bands.h"
#include "pixel/vector_paths.h"
#include "raster/dots_rows.h"
#include "raster/pack_rows.h"

namespace kesta {
namespace {

// Below these many pixels (dots) the two conversions keep to the caller's thread: they are
// memory-bound and take about a millisecond there, which the threads' start and join would
// eat (docs/performance.md). The packer reads a byte per dot, a quarter of a pixel word.
constexpr size_t kDotsMinPixels = size_t{1} << 22;
constexpr size_t kPackMinDots = size_t{1} << 23;
// The packer's unit of work: this many groups of eight dots, 32 KB of dot bytes.
constexpr size_t kPackChunk = 4096;

}  // namespace

void convertArgbToGrayscale(const int32_t* pixels, int width, int height, int paddedWidth,
                            int8_t* dots) {
  if (height <= 0 || paddedWidth <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t pw = static_cast<size_t>(paddedWidth);
  const size_t h = static_cast<size_t>(height);
  runRowBands(planBands(h, pw, kDotsMinPixels), h, [=](size_t y0, size_t y1) {
    if (pw == w) {
      // No padding (a printer width is a multiple of eight): the rows are one run of dots.
      chosenRow(kDotsRows).row(pixels + y0 * w, (y1 - y0) * w, dots + y0 * w);
      return;
    }
    for (size_t y = y0; y < y1; ++y) {
      const int32_t* in = pixels + y * w;
      int8_t* out = dots + y * pw;
      chosenRow(kDotsRows).row(in, w, out);
      if (pw > w) std::memset(out + w, 1, pw - w);
    }
  });
}

void createRawMonochromeData(const int8_t* dots, int length, int8_t* packed) {
  if (length <= 0) return;
  const size_t n = static_cast<size_t>(length);
  const size_t groups = n / 8;
  const size_t chunks = (groups + kPackChunk - 1) / kPackChunk;
  runRowBands(planBands(chunks, 8 * kPackChunk, kPackMinDots), chunks, [=](size_t c0, size_t c1) {
    const size_t g0 = c0 * kPackChunk;
    const size_t g1 = c1 * kPackChunk < groups ? c1 * kPackChunk : groups;
    chosenRow(kPackRows).row(dots + 8 * g0, g1 - g0, packed + g0);
  });
  // The incomplete last group is dropped; its bytes and the rest of the result are 0.
  std::memset(packed + groups, 0, n - groups);
}

}  // namespace kesta
