#include "filters/relief.h"

#include <cstddef>
#include <cstring>

#include "filters/relief_rows.h"
#include "pixel/bands.h"
#include "pixel/mirror.h"
#include "pixel/scratch.h"

namespace kesta {
namespace {

constexpr size_t kStrip = kReliefStrip;

// Below this many pixels the relief keeps to the caller's thread (docs/performance.md).
constexpr size_t kReliefMinPixels = size_t{1} << 20;

// Rows [y0, y1) of a picture of h >= 2 rows in several bands. Their references above the band
// come from `above` (the entry rows y0 - 2 and y0 - 1, where they exist), those of rows 0 and 1
// from `lastRows` (the entry rows h - 2 and h - 1): other bands overwrite both. Inside the band
// the rows run bottom up, so the row two above is still an entry row when it is read.
void reliefBand(ReliefRowFn reliefRow, int32_t* pixels, size_t w, size_t y0, size_t y1,
                const int32_t* above, const int32_t* lastRows, Mirror mirror) {
  int32_t refs[kStrip];
  for (size_t x0 = 0; x0 < w; x0 += kStrip) {
    const size_t x1 = w - x0 > kStrip ? x0 + kStrip : w;
    const size_t n = x1 - x0;
    for (size_t y = y1; y-- > y0;) {
      int32_t* row = pixels + y * w + x0;
      if (y >= 2) {
        reliefRow(row, y - 2 >= y0 ? row - 2 * w : above + (y - y0) * w + x0, row, n);
      } else if (y == 1) {
        // (0, 1) against (0, 0), still an entry word when row 0 lies in this band.
        for (size_t x = x0; x < x1; ++x) {
          refs[x - x0] = x > 0 ? lastRows[w + x - 1] : y0 == 0 ? pixels[0] : above[w];
        }
        reliefRow(row, refs, row, n);
      } else {
        for (size_t x = x0; x < x1; ++x) refs[x - x0] = x > 0 ? lastRows[x - 1] : 0;
        reliefRow(row, refs, row, n);
      }
      mirror.copy(row, n);
    }
  }
}

// The rows each band saves before any band writes: the two entry rows above it, and for the
// bands of rows 0 and 1 the picture's last two rows, which those rows refer to.
constexpr size_t kSavedRows = 4;

// The relief in bands of rows. False when the saved rows cannot be had.
bool reliefInBands(ReliefRowFn reliefRow, int32_t* pixels, size_t w, size_t h,
                   const BandPlan& plan, Mirror mirror) {
  Scratch memory;
  const size_t words = savedRowsWords<kSavedRows>(plan, w);
  if (!memory.allocate(Scratch::bytesFor<int32_t>(words))) return false;
  saveRowsThenRun<kSavedRows>(
      plan, pixels, w, h, memory.take<int32_t>(words),
      [h](size_t y0, size_t, size_t i) {
        if (i < 2) return y0 + i >= 2 ? y0 + i - 2 : h;
        return y0 <= 1 ? h - 4 + i : h;
      },
      [&](size_t y0, size_t y1, const int32_t* saved, int) {
        reliefBand(reliefRow, pixels, w, y0, y1, saved, saved + 2 * w, mirror);
      });
  return true;
}

}  // namespace

bool convertReliefMirrored(int32_t* pixels, int width, int height, int32_t* result) {
  if (width <= 0 || height <= 0) return true;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const Mirror mirror{result, pixels, streams(w * h)};
  // The row, chosen once: the choice may ask the processor, and runs row after row.
  const ReliefRowFn reliefRow = chosenRow(kReliefRows).row;
  if (h >= 2) {
    const BandPlan plan = planBands(h, w, kReliefMinPixels);
    if (plan.bands > 1 && reliefInBands(reliefRow, pixels, w, h, plan, mirror)) return true;
  }
  // One band: three strip rows (12 KB), on the heap so that a small thread stack holds the call.
  Scratch memory;
  if (!memory.allocate(3 * Scratch::bytesFor<int32_t>(kStrip))) return false;
  int32_t* const refs = memory.take<int32_t>(kStrip);

  if (h == 1) {
    // One row: every pixel against the one two to its left (the word 0 for the first, the first
    // pixel for the second).
    for (size_t x1 = w; x1 > 0;) {
      const size_t x0 = x1 > kStrip ? x1 - kStrip : 0;
      for (size_t x = x0; x < x1; ++x)
        refs[x - x0] = x >= 2 ? pixels[x - 2] : x == 1 ? pixels[0] : 0;
      reliefRow(pixels + x0, refs, pixels + x0, x1 - x0);
      mirror.copy(pixels + x0, x1 - x0);
      x1 = x0;
    }
    return true;
  }

  int32_t* const secondLast = memory.take<int32_t>(kStrip);
  int32_t* const last = memory.take<int32_t>(kStrip);
  for (size_t x1 = w; x1 > 0;) {
    const size_t x0 = x1 > kStrip ? x1 - kStrip : 0;
    const size_t n = x1 - x0;
    // Entry values of the last two rows that the next column's first two rows refer to.
    for (size_t x = x0; x + 1 < x1; ++x) {
      secondLast[x - x0] = pixels[(h - 2) * w + x];
      last[x - x0] = pixels[(h - 1) * w + x];
    }
    // From the bottom up, every row against its entry row two above, not yet overwritten.
    for (size_t y = h - 1; y >= 2; --y) {
      int32_t* row = pixels + y * w + x0;
      reliefRow(row, row - 2 * w, row, n);
      mirror.copy(row, n);
    }
    // Row 1 against the previous column's last pixel ((0, 1) against (0, 0)), then row 0 against
    // the previous column's second-last ((0, 0) against the word 0).
    for (size_t x = x0; x < x1; ++x) {
      refs[x - x0] = x == 0 ? pixels[0] : x > x0 ? last[x - 1 - x0] : pixels[(h - 1) * w + x - 1];
    }
    reliefRow(pixels + w + x0, refs, pixels + w + x0, n);
    mirror.copy(pixels + w + x0, n);
    for (size_t x = x0; x < x1; ++x) {
      refs[x - x0] = x == 0 ? 0 : x > x0 ? secondLast[x - 1 - x0] : pixels[(h - 2) * w + x - 1];
    }
    reliefRow(pixels + x0, refs, pixels + x0, n);
    mirror.copy(pixels + x0, n);
    x1 = x0;
  }
  return true;
}

bool convertRelief(int32_t* pixels, int width, int height) {
  return convertReliefMirrored(pixels, width, height, nullptr);
}

}  // namespace kesta
