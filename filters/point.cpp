#include "filters/point.h"

#include <cstddef>

#include "filters/ink_rows.h"
#include "pixel/bands.h"
#include "pixel/gray_rows.h"
#include "pixel/mirror.h"
#include "pixel/pixel.h"
#include "pixel/vector_paths.h"

namespace kesta {
namespace {

// Below these many pixels a point filter keeps to the caller's thread: memory-bound, it takes
// about a millisecond there, which the threads' start and join would eat (docs/performance.md).
// The gray value costs about twice the others per pixel.
constexpr size_t kGrayMinPixels = size_t{1} << 21;
constexpr size_t kPointMinPixels = size_t{1} << 22;

// Runs row(offset, count) over the pixels of every band of rows; with a mirror, in stretches,
// each copied from `mirror.from` as soon as it is written.
template <typename Row>
void pointBands(int width, int height, size_t minPixels, Mirror mirror, Row row) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  mirror.stream = streams(w * h);
  runRowBands(planBands(h, w, minPixels), h, [&](size_t y0, size_t y1) {
    if (!mirror) {
      row(y0 * w, (y1 - y0) * w);
      return;
    }
    for (size_t at = y0 * w, end = y1 * w; at < end; at += kMirrorStretch) {
      const size_t n = end - at < kMirrorStretch ? end - at : kMirrorStretch;
      row(at, n);
      mirror.copyRange(at, at + n);
    }
  });
}

}  // namespace

void convertGrayMirrored(const int32_t* in, int32_t* out, int width, int height, int32_t* mirror) {
  // Two buffers of one array are either two copies or the same storage; the row kernel reads
  // every group before it writes it, so both work.
  pointBands(width, height, kGrayMinPixels, Mirror{mirror, out},
             [=](size_t at, size_t n) { grayWordsRow(in + at, out + at, n); });
}

// Single and negative are plain loops on purpose: they run in any order (no output depends on
// another pixel), so the compiler vectorises them for the target's baseline, as well as a
// hand-written kernel would. Ink needs a 32-bit multiply SSE2 lacks and byte planes NEON
// loads in one instruction: its rows are in ink_rows.h.

void convertSingleMirrored(int32_t* pixels, int width, int height, int32_t* mirror) {
  pointBands(width, height, kPointMinPixels, Mirror{mirror, pixels}, [=](size_t at, size_t n) {
    int32_t* const p0 = pixels + at;
    for (size_t i = 0; i < n; ++i) {
      const int32_t p = p0[i];
      const int32_t s = red(p) + green(p) + blue(p);
      p0[i] = s > 380 ? kOpaqueWhite : kOpaqueBlack;
    }
  });
}

void convertInkMirrored(int32_t* pixels, int width, int height, int32_t* mirror) {
  pointBands(width, height, kPointMinPixels, Mirror{mirror, pixels},
             [=](size_t at, size_t n) { chosenRow(kInkRows).row(pixels + at, n); });
}

void convertNegativeMirrored(int32_t* pixels, int width, int height, int32_t* mirror) {
  // 255 - c is c ^ 255 for every channel value 0..255, so the negative is one XOR per word
  // that leaves alpha alone.
  pointBands(width, height, kPointMinPixels, Mirror{mirror, pixels}, [=](size_t at, size_t n) {
    int32_t* const p = pixels + at;
    for (size_t i = 0; i < n; ++i) p[i] = p[i] ^ 0x00FFFFFF;
  });
}

void convertGray(const int32_t* in, int32_t* out, int width, int height) {
  convertGrayMirrored(in, out, width, height, nullptr);
}
void convertSingle(int32_t* pixels, int width, int height) {
  convertSingleMirrored(pixels, width, height, nullptr);
}
void convertInk(int32_t* pixels, int width, int height) {
  convertInkMirrored(pixels, width, height, nullptr);
}
void convertNegative(int32_t* pixels, int width, int height) {
  convertNegativeMirrored(pixels, width, height, nullptr);
}

}  // namespace kesta
