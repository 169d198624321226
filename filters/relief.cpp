#include "filters/relief.h"

#include <cstddef>

#include "filters/relief_rows.h"

namespace kesta {
namespace {

constexpr size_t kStrip = kReliefStrip;

void reliefRow(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n) {
  chosenRow(kReliefRows).row(cur, ref, out, n);
}

}  // namespace

void convertRelief(int32_t* pixels, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  int32_t refs[kStrip];

  if (h == 1) {
    // One row: every pixel against the one two to its left (the word 0 for the first, the first
    // pixel for the second).
    for (size_t x1 = w; x1 > 0;) {
      const size_t x0 = x1 > kStrip ? x1 - kStrip : 0;
      for (size_t x = x0; x < x1; ++x)
        refs[x - x0] = x >= 2 ? pixels[x - 2] : x == 1 ? pixels[0] : 0;
      reliefRow(pixels + x0, refs, pixels + x0, x1 - x0);
      x1 = x0;
    }
    return;
  }

  int32_t secondLast[kStrip];
  int32_t last[kStrip];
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
    }
    // Row 1 against the previous column's last pixel ((0, 1) against (0, 0)), then row 0 against
    // the previous column's second-last ((0, 0) against the word 0).
    for (size_t x = x0; x < x1; ++x) {
      refs[x - x0] = x == 0 ? pixels[0] : x > x0 ? last[x - 1 - x0] : pixels[(h - 1) * w + x - 1];
    }
    reliefRow(pixels + w + x0, refs, pixels + w + x0, n);
    for (size_t x = x0; x < x1; ++x) {
      refs[x - x0] = x == 0 ? 0 : x > x0 ? secondLast[x - 1 - x0] : pixels[(h - 2) * w + x - 1];
    }
    reliefRow(pixels + x0, refs, pixels + x0, n);
    x1 = x0;
  }
}

}  // namespace kesta
