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

// Says whether a per-sum table pays off for this many windows. A window of side² gray values
// 0..255 can sum to anything in 0..255·side², hence the + 1: radius 1 gives side 3 and 2296
// entries. The table is refused when it exceeds the size limit or when the windows are too few to
// repay filling it.
bool textMeanTable(int radius, int64_t windows) {
  if (!kMeanTableRows || radius <= 0 || windows <= 0) return false;
  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  const uint64_t entries = static_cast<uint64_t>(255 * side * side + 1);
  return entries <= kTableEntries && entries * kTableShare <= static_cast<uint64_t>(windows);
}

namespace {

// What one band of the text runs with, and the working memory it takes.
struct TextBand : BandSetup {
  bool capped = false;
  // Excludes `capped`: the capped row is not handed the table.
  bool table = false;
  // Count of possible window sums, 0 without a table; each takes two doubles.
  size_t entries = 0;
};

// Decides the band's path and its memory need without touching pixels, so it can be called once
// for sizing and again for running; equal arguments must give equal `bytes`.
TextBand textBand(int width, int height, int radius, int maxGain, Band band,
                  const Policy& policy) {
  // Radius 0: the 1×1 window's variance about its own value is 0.0, nothing is written.
  TextBand t{setUpBand(width, height, radius, 1, band, policy)};
  if (!t.runs) return t;
  const size_t w = static_cast<size_t>(width);
  const size_t count = static_cast<size_t>(t.xs.count);
  // Point 7: a maxGain that no window's gain falls below caps every window.
  t.capped = static_cast<double>(maxGain) <= textLeastGain(t.k.n);
  // Judged on this band's own windows, columns times rows, not on the whole image.
  t.table = !t.capped && textMeanTable(radius, t.xs.count * (t.y1 - t.y0));
  t.entries = t.table ? static_cast<size_t>(255 * t.k.side * t.k.side + 1) : 0;
  // Must match what runTextBand takes from `scratch`: the SumRows, then `lo` and `hi`, then two
  // doubles per table entry. A new take there needs its term here.
  t.bytes = SumRows::bytesFor(w, count) + 2 * Scratch::bytesFor<int32_t>(count) +
            (t.table ? Scratch::bytesFor<double>(2 * t.entries) : 0);
  return t;
}

// The band set up by textBand, its memory taken from `scratch` (t.bytes of it).
Outcome runTextBand(const TextBand& t, Scratch& scratch, const int32_t* src, int32_t* dst,
                    int width, int radius, int maxGain, const Policy& policy) {
  Outcome outcome;
  const double g = static_cast<double>(maxGain);
  const LiteralWindows literal{src, width, radius, g, nullptr};
  // Tested before `runs` and before the scratch check, since this path takes no working memory.
  if (t.literal) {
    literalRows(Statistic::kText, literal, t.xs, t.y0, t.y1, dst);
    t.band.mirrorRows(width, t.y0, t.y1);
    return outcome;
  }
  // With no windows to compute, the mirror still has to receive the band's kept rows.
  if (!t.runs) {
    t.band.mirrorRows(width, t.y0, t.y1);
    return outcome;
  }
  // Checked before the first write, so this failure leaves the band's part of `dst` as it was.
  if (scratch.left() < t.bytes) return Outcome{false, 0};
  const Windows& k = t.k;
  const Span& xs = t.xs;
  const int64_t y0 = t.y0, y1 = t.y1;
  const bool capped = t.capped;
  const size_t entries = t.entries;
  const size_t w = static_cast<size_t>(width);
  const size_t count = static_cast<size_t>(xs.count);
  const SumRows rows = SumRows::take(scratch, w, count);
  int32_t* const lo = scratch.take<int32_t>(count);
  int32_t* const hi = scratch.take<int32_t>(count);
  double* const meanTable = t.table ? scratch.take<double>(2 * entries) : nullptr;
  RowConstants rk;
  rk.n = k.n;
  rk.invN = k.invN;
  const double c = 150.0 * k.n;  // exact: 150·N < 2⁴⁰
  rk.cLow = c * k.lowF;
  rk.cHigh = c * k.highF;
  rk.maxGain = g;
  rk.meanTable = meanTable;
  // Sum s fills elements 2s and 2s + 1: sum 5 goes to 10 and 11. Without a table `entries` is 0,
  // so the null pointer is never indexed.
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
  // Sums the rows y0 − radius .. y0 + radius, so a band reads source rows beyond its own y range.
  startColumns(src + static_cast<size_t>(y0 - radius) * w, w, k.side, 0, rows.col, rows.col2);
  for (int64_t y = y0; y < y1; ++y) {
    if (y > y0) {
      // With radius 2 and y = 10, row 12 enters and row 7 leaves, so the columns cover rows 8..12.
      // The first row skips this because startColumns has already summed it.
      slide(src + static_cast<size_t>(y + radius) * w,
            src + static_cast<size_t>(y - radius - 1) * w, w, 0, squares, rows.col, rows.col2);
    }
    const RowSums sums = windowSums(k, rows, squares, count, prefix);
    const size_t first = static_cast<size_t>(y) * w + static_cast<size_t>(xs.first);
    int32_t* const target = dst + first;
    if (capped) {
      cappedRow(Statistic::kText, sums, src + first, 0, count, k.n, g, target);
    } else {
      // `lo` and `hi` are filled per row and reused by the next, so pending pixels must be settled
      // before y advances.
      const int32_t pending =
          certify(Statistic::kText, sums, src + first, 0, count, rk, lo, hi, target);
      if (pending != 0) {
        outcome.fallbacks += settleRow(Statistic::kText, literal, xs, y, los, his, target);
      }
    }
    // Has to follow settleRow, which may still change the row in `dst`.
    t.band.mirrorRows(width, y, y + 1);
  }
  return outcome;
}

}  // namespace

// Runs one band on the calling thread with a scratch of its own; a failed allocation returns
// before anything is written.
Outcome wordEnhanceBand(const int32_t* src, int32_t* dst, int width, int height, int radius,
                        int maxGain, Band band, const Policy& policy) {
  const TextBand t = textBand(width, height, radius, maxGain, band, policy);
  Scratch scratch;
  if (t.bytes > 0 && !scratch.allocate(t.bytes)) return Outcome{false, 0};
  return runTextBand(t, scratch, src, dst, width, radius, maxGain, policy);
}

Outcome wordEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                        int maxGain, const Policy& policy, int32_t* mirror) {
  // The first callback sizes a band's scratch and the second runs it; both derive the setup from
  // the same arguments, so the size fits the run.
  return runInBands(
      threadRequest(), width, height, radius, Mirror{mirror, dst},
      [&](Band band) { return textBand(width, height, radius, maxGain, band, policy).bytes; },
      [&](Band band, Scratch& scratch) {
        return runTextBand(textBand(width, height, radius, maxGain, band, policy), scratch, src,
                           dst, width, radius, maxGain, policy);
      });
}

Outcome wordEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                        int maxGain, const Policy& policy) {
  return wordEnhanceWith(src, dst, width, height, radius, maxGain, policy, nullptr);
}

}  // namespace enhance

bool wordEnhanceMirrored(const int32_t* src, int32_t* dst, int width, int height, int radius,
                         int maxGain, int32_t* mirror) {
  // Only `done` is passed on; the fallback count is dropped here.
  return enhance::wordEnhanceWith(src, dst, width, height, radius, maxGain, enhance::Policy(),
                                  mirror)
      .done;
}

bool wordEnhance(const int32_t* src, int32_t* dst, int width, int height, int radius,
                 int maxGain) {
  return wordEnhanceMirrored(src, dst, width, height, radius, maxGain, nullptr);
}

}  // namespace kesta
