/*
 * Recomputes enhanced pixels straight from the source picture, one full window scan per statistic,
 * so a pixel costs time proportional to the window's area. The row loop does this for every
 * position of a span. The settling pass compares two candidate outputs per position and rescans
 * only where they differ. Both go through the same per-position helpers, so a pixel gets the same
 * value by either route.
 */
#include "enhance/literal_path.h"

#include <cmath>

#include "enhance/window_stats.h"
#include "pixel/pixel.h"

namespace kesta::enhance {
namespace {

EnhanceWindow windowAt(const LiteralWindows& w, int64_t x, int64_t y) {
  const int32_t side = 2 * w.radius + 1;
  return {static_cast<int32_t>(x - w.radius), static_cast<int32_t>(y - w.radius), side, side};
}

// The text at one position: false where the literal code writes nothing (vv = 0).
bool textLiteral(const LiteralWindows& w, int64_t x, int64_t y, int32_t* out) {
  const EnhanceWindow win = windowAt(w, x, y);
  const double m = GetAvgOfWordEnhance(&win, w.width, w.src);
  const double v = GetVarianceOfWordEnhance(&win, m, w.width, w.src);
  // The text statistics divide by N twice, so a flat window is not v = 0: nine pixels of 90 give m
  // = 810/9/9 = 10 and v = 9·80²/81 ≈ 711. Zero needs an all-zero low byte or a one-pixel window.
  if (v == 0.0) return false;
  double gain = 150.0 / std::sqrt(v);
  if (gain > w.maxGain) gain = w.maxGain;
  const double p = static_cast<double>(w.src[y * w.width + x] & 0xFF);
  const int32_t o = toChannel(m + gain * (p - m));
  *out = ARGB(255, o, o, o);
  return true;
}

// Channel c of the image at one position.
int32_t imageLiteral(const LiteralWindows& w, int64_t x, int64_t y, int c) {
  const EnhanceWindow win = windowAt(w, x, y);
  const double lm = GetAvgOfImageEnhance(&win, w.width, w.src, c);
  const double lv = GetVarianceOfImageEnhance(&win, lm, w.width, w.src, c);
  const int32_t value = channelOf(w.src[y * w.width + x], c);
  // A flat channel passes through unchanged, which also avoids dividing by zero; unlike text, the
  // pixel is still written.
  if (lv == 0.0) return value;
  double gain = w.gv[c] / std::sqrt(lv);
  if (gain > w.maxGain) gain = w.maxGain;
  return toChannel(lm + gain * (static_cast<double>(value) - lm));
}

int32_t imagePixel(const int32_t out[3]) { return ARGB(255, out[0], out[1], out[2]); }

}  // namespace

void literalRows(Statistic stat, const LiteralWindows& w, Span xs, int64_t y0, int64_t y1,
                 int32_t* dst) {
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = xs.first; x < xs.first + xs.count; ++x) {
      int32_t* const at = dst + y * w.width + x;
      if (stat == Statistic::kText) {
        textLiteral(w, x, y, at);
        continue;
      }
      const int32_t out[3] = {imageLiteral(w, x, y, 0), imageLiteral(w, x, y, 1),
                              imageLiteral(w, x, y, 2)};
      *at = imagePixel(out);
    }
  }
}

int64_t settleRow(Statistic stat, const LiteralWindows& w, Span xs, int64_t y,
                  const int32_t* const lo[], const int32_t* const hi[], int32_t* target) {
  int64_t redone = 0;
  for (int64_t i = 0; i < xs.count; ++i) {
    const int64_t x = xs.first + i;
    if (stat == Statistic::kText) {
      if (lo[0][i] == hi[0][i]) continue;
      ++redone;
      // With v = 0 nothing is stored and target[i] keeps what it held, yet the position is
      // counted.
      textLiteral(w, x, y, target + i);
      continue;
    }
    int32_t out[3] = {lo[0][i], lo[1][i], lo[2][i]};
    bool again = false;
    for (int c = 0; c < 3; ++c) {
      if (lo[c][i] == hi[c][i]) continue;
      // Counted per channel, so one pixel can add up to 3.
      ++redone;
      out[c] = imageLiteral(w, x, y, c);
      again = true;
    }
    if (again) target[i] = imagePixel(out);
  }
  return redone;
}

}  // namespace kesta::enhance
