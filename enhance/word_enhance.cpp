// The text enhancement's driver: sliding integer window sums and the certificate of
// enhance_engine.h, O(1) per pixel in the radius, bit for bit the literal per-window code.
#include "enhance/word_enhance.h"

#include <algorithm>

#include "enhance/enhance_bands.h"
#include "enhance/enhance_drivers.h"
#include "enhance/literal_path.h"
#include "pixel/scratch.h"

namespace kesta {
namespace enhance {

bool textMeanTable(int radius, int64_t windows) {
  if (!kMeanTableRows || radius <= 0 || windows <= 0) return false;
  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  const uint64_t entries = static_cast<uint64_t>(255 * side * side + 1);
  return entries <= kTableEntries && entries * kTableShare <= static_cast<uint64_t>(windows);
}

Outcome wordEnhanceBand(const int32_t* src, int32_t* dst, int width, int height, int radius,
                        int maxGain, Band band, const Policy& policy) {
  Outcome outcome;
  const Span xs = handled(width, radius);
  const Span all = handled(height, radius);
  const int64_t y0 = std::max(band.y0, all.first);
  const int64_t y1 = std::min(band.y1, all.first + all.count);
  // Radius 0: the 1×1 window's variance about its own value is 0.0, nothing is written. A
  // negative radius lies outside the contract: nothing is handled either.
  if (xs.count == 0 || y0 >= y1 || radius <= 0) {
    band.mirrorRows(width, y0, y1);
    return outcome;
  }
  const Windows k = windowsFor(radius, policy.widen);
  const double g = static_cast<double>(maxGain);
  const LiteralWindows literal{src, width, radius, g, nullptr};
  if (k.side > policy.columnSideLimit) {
    literalRows(Statistic::kText, literal, xs, y0, y1, dst);
    band.mirrorRows(width, y0, y1);
    return outcome;
  }

  const size_t w = static_cast<size_t>(width);
  const size_t count = static_cast<size_t>(xs.count);
  // Point 7: a maxGain that no window's gain falls below caps every window.
  const bool capped = g <= textLeastGain(k.n);
  const bool table = !capped && textMeanTable(radius, xs.count * (y1 - y0));
  const size_t entries = table ? static_cast<size_t>(255 * k.side * k.side + 1) : 0;
  Scratch scratch;
  if (!scratch.allocate(SumRows::bytesFor(w, count) + 2 * Scratch::bytesFor<int32_t>(count) +
                        (table ? Scratch::bytesFor<double>(2 * entries) : 0))) {
    outcome.done = false;
    return outcome;
  }
  const SumRows rows = SumRows::take(scratch, w, count);
  int32_t* const lo = scratch.take<int32_t>(count);
  int32_t* const hi = scratch.take<int32_t>(count);
  double* const meanTable = table ? scratch.take<double>(2 * entries) : nullptr;
  RowConstants rk;
  rk.n = k.n;
  rk.invN = k.invN;
  const double c = 150.0 * k.n;  // exact: 150·N < 2⁴⁰
  rk.cLow = c * k.lowF;
  rk.cHigh = c * k.highF;
  rk.maxGain = g;
  rk.meanTable = meanTable;
  for (size_t sum = 0; sum < entries; ++sum) {
    const Moments m = textMoments(static_cast<double>(sum), 0.0, k.n);
    meanTable[2 * sum] = m.mean;
    meanTable[2 * sum + 1] = m.spread;
  }

  // The capped text needs no sums of squares.
  const Squares squares = capped ? Squares::kSkip : Squares::kKeep;
  // The rows in locals: the calls below cannot change them.
  const SlideDownRowFn slide = policy.rows.slide.row;
  const PrefixSumsRowFn prefix = policy.rows.prefix.row;
  const CappedRowFn cappedRow = policy.rows.capped.row;
  const CertifyRowFn certify = policy.rows.certify.row;
  const int32_t* const los[] = {lo};
  const int32_t* const his[] = {hi};
  startColumns(src + static_cast<size_t>(y0 - radius) * w, w, k.side, 0, rows.col, rows.col2);
  for (int64_t y = y0; y < y1; ++y) {
    if (y > y0) {
      slide(src + static_cast<size_t>(y + radius) * w,
            src + static_cast<size_t>(y - radius - 1) * w, w, 0, squares, rows.col, rows.col2);
    }
    const RowSums sums = windowSums(k, rows, squares, count, prefix);
    const size_t first = static_cast<size_t>(y) * w + static_cast<size_t>(xs.first);
    int32_t* const target = dst + first;
    if (capped) {
      cappedRow(Statistic::kText, sums, src + first, 0, count, k.n, g, target);
    } else {
      const int32_t pending =
          certify(Statistic::kText, sums, src + first, 0, count, rk, lo, hi, target);
      if (pending != 0) {
        outcome.fallbacks += settleRow(Statistic::kText, literal, xs, y, los, his, target);
      }
    }
    band.mirrorRows(width, y, y + 1);
  }
  return outcome;
}

Outcome wordEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                        int maxGain, const Policy& policy, int32_t* mirror) {
  return runInBands(threadRequest(), width, height, radius, Mirror{mirror, dst}, [&](Band band) {
    return wordEnhanceBand(src, dst, width, height, radius, maxGain, band, policy);
  });
}

Outcome wordEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                        int maxGain, const Policy& policy) {
  return wordEnhanceWith(src, dst, width, height, radius, maxGain, policy, nullptr);
}

}  // namespace enhance

bool wordEnhanceMirrored(const int32_t* src, int32_t* dst, int width, int height, int radius,
                         int maxGain, int32_t* mirror) {
  return enhance::wordEnhanceWith(src, dst, width, height, radius, maxGain, enhance::Policy(),
                                  mirror)
      .done;
}

bool wordEnhance(const int32_t* src, int32_t* dst, int width, int height, int radius,
                 int maxGain) {
  return wordEnhanceMirrored(src, dst, width, height, radius, maxGain, nullptr);
}

}  // namespace kesta
