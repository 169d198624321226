// The image enhancement's driver: the whole-picture variances once
// (enhance/picture_variances.cpp), then sliding integer window sums per channel and the certificate of enhance_engine.h, O(1) per pixel in
// the radius, bit for bit the literal per-window code.
#include "enhance/image_enhance.h"

#include <algorithm>
#include <cmath>

#include "enhance/enhance_bands.h"
#include "enhance/enhance_drivers.h"
#include "enhance/literal_path.h"
#include "pixel/pixel.h"
#include "pixel/scratch.h"

namespace kesta {
namespace enhance {

bool cappedWithoutVariances(const int32_t* src, int width, int height, int radius, int maxGain,
                            const Policy& policy, double gvLow[3], ThreadRequest request) {
  // Only where bands run (on one thread the sequential sum is the cheaper way), and never for
  // the literal path, which needs GV itself.
  if (2 * static_cast<int64_t>(radius) + 1 > policy.columnSideLimit) return false;
  // GV ≤ 16256.27 (point 7's bound holds for the whole picture too), so imageLeastGain(GV) <
  // 127.5: from 128 on no channel is capped, and the histograms would be made for nothing.
  if (maxGain >= 128) return false;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const BandPlan plan = planBands(request, h, w, kEnhanceMinPixels);
  if (plan.bands <= 1) return false;
  // The channels' histograms, a table per band: integers, so any order gives the same counts.
  constexpr size_t kBins = 3 * 256;
  Scratch memory;
  if (!memory.allocate(Scratch::bytesFor<uint32_t>(kBins * plan.bands))) return false;
  uint32_t* const counts = memory.take<uint32_t>(kBins * plan.bands);
  auto band = [&](size_t b, int) {
    uint32_t* const c = counts + kBins * b;
    for (size_t i = 0; i < kBins; ++i) c[i] = 0;
    const int32_t* p = src + bandBegin(plan, b) * w;
    const int32_t* const end = src + bandEnd(plan, b, h) * w;
    for (; p < end; ++p) {
      ++c[red(*p)];
      ++c[256 + green(*p)];
      ++c[512 + blue(*p)];
    }
  };
  runBands(plan, band);

  const int32_t n32 = static_cast<int32_t>(static_cast<uint32_t>(height) *
                                           static_cast<uint32_t>(width));
  const double n = static_cast<double>(n32);
  const double total = static_cast<double>(w * h);
  // Relative bound of the sequential sum against the exact sum of its N terms, (1 + u)^(N−1),
  // and of the 256 products and sums below: within 2(N + 300)u, doubled once more for the
  // roundings of forming the low end.
  const double low = 1.0 - 4.0 * (total + 300.0) * kUnit;
  for (int ch = 0; ch < 3; ++ch) {
    uint64_t bins[256];
    for (int v = 0; v < 256; ++v) {
      uint64_t sum = 0;
      const size_t bin = 256 * static_cast<size_t>(ch) + static_cast<size_t>(v);
      for (size_t b = 0; b < plan.bands; ++b) sum += counts[kBins * b + bin];
      bins[v] = sum;
    }
    // The literal mean from the integer sum, as pictureVariances forms it.
    int64_t sum = 0;
    for (int v = 0; v < 256; ++v) sum += static_cast<int64_t>(v) * static_cast<int64_t>(bins[v]);
    const double mean = static_cast<double>(sum) / n;
    // Every term of the literal sum is one of 256 values, fl(fl(v − m)²).
    double squares = 0.0;
    for (int v = 0; v < 256; ++v) {
      const double d = static_cast<double>(v) - mean;
      squares += static_cast<double>(bins[v]) * (d * d);
    }
    // gvLow ≤ GV: the division and the least gain are monotone, so a channel capped at gvLow
    // (maxGain at most imageLeastGain(gvLow)) is capped at GV.
    gvLow[ch] = (squares * low) / n;
    if (!(static_cast<double>(maxGain) <= imageLeastGain(gvLow[ch]))) return false;
  }
  return true;
}

namespace {

// What one band of the image runs with, and the working memory it takes.
using ImageBand = BandSetup;

ImageBand imageBand(int width, int height, int radius, Band band, const Policy& policy) {
  ImageBand t = setUpBand(width, height, radius, 0, band, policy);
  if (!t.runs) return t;
  const size_t count = static_cast<size_t>(t.xs.count);
  t.bytes = 3 * (SumRows::bytesFor(static_cast<size_t>(width), count) +
                 2 * Scratch::bytesFor<int32_t>(count));
  return t;
}

// The band set up by imageBand, its memory taken from `scratch` (t.bytes of it).
Outcome runImageBand(const ImageBand& t, Scratch& scratch, const int32_t* src, int32_t* dst,
                     int width, int radius, int maxGain, const double gv[3],
                     const Policy& policy) {
  Outcome outcome;
  const double g = static_cast<double>(maxGain);
  const LiteralWindows literal{src, width, radius, g, gv};
  if (t.literal) {
    literalRows(Statistic::kImage, literal, t.xs, t.y0, t.y1, dst);
    t.band.mirrorRows(width, t.y0, t.y1);
    return outcome;
  }
  if (!t.runs) {
    t.band.mirrorRows(width, t.y0, t.y1);
    return outcome;
  }
  if (scratch.left() < t.bytes) return Outcome{false, 0};
  const Windows& k = t.k;
  const Span& xs = t.xs;
  const int64_t y0 = t.y0, y1 = t.y1;
  const size_t w = static_cast<size_t>(width);
  const size_t count = static_cast<size_t>(xs.count);
  struct Channel {
    SumRows rows;
    int32_t* lo;
    int32_t* hi;
    unsigned shift;
    bool capped;
    Squares squares;
    RowConstants k;
  } ch[3];
  const double rootN = std::sqrt(k.n);
  const int32_t* los[3];
  const int32_t* his[3];
  for (int c = 0; c < 3; ++c) {
    Channel& h = ch[c];
    h.rows = SumRows::take(scratch, w, count);
    h.lo = scratch.take<int32_t>(count);
    h.hi = scratch.take<int32_t>(count);
    h.shift = channelShift(c);
    h.k.n = k.n;
    h.k.invN = k.invN;
    const double gain = gv[c] * rootN;  // GV·sqrt(N), within 2u
    h.k.cLow = gain * k.lowF;
    h.k.cHigh = gain * k.highF;
    h.k.maxGain = g;
    h.k.meanTable = nullptr;
    // Point 7, per channel: capped everywhere, its outputs need no certificate (hi is lo). The
    // sums of squares serve its zero test.
    h.capped = g <= imageLeastGain(gv[c]);
    if (h.capped) h.hi = h.lo;
    h.squares = Squares::kKeep;
    los[c] = h.lo;
    his[c] = h.hi;
    startColumns(src + static_cast<size_t>(y0 - radius) * w, w, k.side, h.shift, h.rows.col,
                 h.rows.col2);
  }

  // The rows in locals: the calls below cannot change them.
  const SlideDownRowFn slide = policy.rows.slide.row;
  const PrefixSumsRowFn prefix = policy.rows.prefix.row;
  const CappedRowFn cappedRow = policy.rows.capped.row;
  const CertifyRowFn certify = policy.rows.certify.row;
  for (int64_t y = y0; y < y1; ++y) {
    const size_t first = static_cast<size_t>(y) * w + static_cast<size_t>(xs.first);
    int32_t pending = 0;
    for (Channel& h : ch) {
      if (y > y0) {
        slide(src + static_cast<size_t>(y + radius) * w,
              src + static_cast<size_t>(y - radius - 1) * w, w, h.shift, h.squares, h.rows.col,
              h.rows.col2);
      }
      const RowSums sums = windowSums(k, h.rows, h.squares, count, prefix);
      if (h.capped) {
        cappedRow(Statistic::kImage, sums, src + first, h.shift, count, k.n, g, h.lo);
      } else {
        pending |= certify(Statistic::kImage, sums, src + first, h.shift, count, h.k, h.lo,
                           h.hi, nullptr);
      }
    }

    // Every handled pixel is written; where some channel's ends disagree it is redone below.
    int32_t* __restrict target = dst + first;
    const int32_t* __restrict lo0 = ch[0].lo;
    const int32_t* __restrict lo1 = ch[1].lo;
    const int32_t* __restrict lo2 = ch[2].lo;
    for (size_t i = 0; i < count; ++i) {
      target[i] = static_cast<int32_t>(0xFF000000u | (static_cast<uint32_t>(lo0[i]) << 16) |
                                       (static_cast<uint32_t>(lo1[i]) << 8) |
                                       static_cast<uint32_t>(lo2[i]));
    }
    if (pending != 0) {
      outcome.fallbacks += settleRow(Statistic::kImage, literal, xs, y, los, his, target);
    }
    t.band.mirrorRows(width, y, y + 1);
  }
  return outcome;
}

}  // namespace

Outcome imageEnhanceBand(const int32_t* src, int32_t* dst, int width, int height, int radius,
                         int maxGain, const double gv[3], Band band, const Policy& policy) {
  const ImageBand t = imageBand(width, height, radius, band, policy);
  Scratch scratch;
  if (t.bytes > 0 && !scratch.allocate(t.bytes)) return Outcome{false, 0};
  return runImageBand(t, scratch, src, dst, width, radius, maxGain, gv, policy);
}

Outcome imageEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                         int maxGain, const Policy& policy, int32_t* mirror) {
  // No position: the picture's statistics alone, which leave no trace.
  if (handled(width, radius).count == 0 || handled(height, radius).count == 0 || radius < 0) {
    const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
    Band{0, height, Mirror{mirror, dst, streams(words)}}.mirrorRows(width, 0, height);
    return Outcome{};
  }
  // Where every channel is capped (point 7), GV only decides that; a lower bound of it from
  // the picture's histograms, made in bands, decides it as well, without the picture-long
  // sequential sum that would otherwise run on one thread before the bands.
  // The call's three plans (the bound's, the variances', the bands') share one request.
  const ThreadRequest request = threadRequest();
  double gv[3];
  if (!cappedWithoutVariances(src, width, height, radius, maxGain, policy, gv, request)) {
    pictureVariances(src, width, height, policy.rows.squares.row, gv, request);
  }
  return runInBands(
      request, width, height, radius, Mirror{mirror, dst},
      [&](Band band) { return imageBand(width, height, radius, band, policy).bytes; },
      [&](Band band, Scratch& scratch) {
        return runImageBand(imageBand(width, height, radius, band, policy), scratch, src, dst,
                            width, radius, maxGain, gv, policy);
      });
}

Outcome imageEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                         int maxGain, const Policy& policy) {
  return imageEnhanceWith(src, dst, width, height, radius, maxGain, policy, nullptr);
}

}  // namespace enhance

bool imageEnhanceMirrored(const int32_t* src, int32_t* dst, int width, int height, int radius,
                          int maxGain, int32_t* mirror) {
  return enhance::imageEnhanceWith(src, dst, width, height, radius, maxGain, enhance::Policy(),
                                   mirror)
      .done;
}

bool imageEnhance(const int32_t* src, int32_t* dst, int width, int height, int radius,
                  int maxGain) {
  return imageEnhanceMirrored(src, dst, width, height, radius, maxGain, nullptr);
}

}  // namespace kesta
