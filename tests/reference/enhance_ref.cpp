/*
 * Sharpens contrast by moving a pixel away from its window's mean: result = mean + gain * (value -
 * mean), with the gain capped at maxGain and the result passed through truncateAndClamp.
 * wordEnhance works on the low byte alone; imageEnhance treats three channels separately and first
 * needs pictureVariances for its gain. Both need dst apart from src, since later windows still
 * read pixels already handled.
 */
#include "tests/reference/enhance_ref.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "enhance/window_stats.h"
#include "pixel/channels.h"

namespace kesta::ref {

int32_t truncateAndClamp(double r) {
  int32_t o;
  // The bounds are the first doubles whose truncation leaves int range: -2147483648.5 still
  // truncates to INT_MIN, so the lower one lies a whole unit further out.
  if (r >= 2147483648.0) {
    o = INT_MAX;
  } else if (r <= -2147483649.0) {
    o = INT_MIN;
  } else {
    o = static_cast<int32_t>(r);
  }
  if (o > 255) {
    o = 255;
  } else if (o < 0) {
    o = 0;
  }
  return o;
}

void wordEnhance(const int32_t* src, int32_t* dst, int width, int height, int radius,
                 int maxGain) {
  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  // Windows stop one short of the far edges: with radius 1 and width 5, x takes 1 and 2, so column
  // 4 enters no window.
  for (int y = radius; y < height - radius - 1; ++y) {
    for (int x = radius; x < width - radius - 1; ++x) {
      EnhanceWindow window;
      window.left = x - radius;
      window.top = y - radius;
      window.width = static_cast<int32_t>(side);
      window.height = static_cast<int32_t>(side);
      const double m = GetAvgOfWordEnhance(&window, width, src);
      const double v = GetVarianceOfWordEnhance(&window, m, width, src);
      // Avoids dividing by zero; dst keeps whatever the caller had there.
      if (v == 0.0) continue;
      // With v = 900 the gain is 5; a maxGain of 4 caps it, and m = 100, p = 90 gives 100 + 4 *
      // (90 - 100) = 60.
      double gain = 150.0 / std::sqrt(v);
      if (gain > static_cast<double>(maxGain)) gain = static_cast<double>(maxGain);
      const int32_t p = src[static_cast<int64_t>(y) * width + x] & 0xFF;
      const double r = m + gain * (static_cast<double>(p) - m);
      const int32_t o = truncateAndClamp(r);
      dst[static_cast<int64_t>(y) * width + x] = ARGB(255, o, o, o);
    }
  }
}

void pictureVariances(const int32_t* src, int width, int height, double gv[3]) {
  EnhanceWindow whole;
  whole.left = 0;
  whole.top = 0;
  whole.width = width;
  whole.height = height;
  double gm[3];
  for (int c = 0; c < 3; ++c) gm[c] = GetAvgOfImageEnhance(&whole, width, src, c);
  for (int c = 0; c < 3; ++c) gv[c] = GetVarianceOfImageEnhance(&whole, gm[c], width, src, c);
}

void imageEnhance(const int32_t* src, int32_t* dst, int width, int height, int radius,
                  int maxGain) {
  double gv[3];
  pictureVariances(src, width, height, gv);

  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  for (int y = radius; y < height - radius - 1; ++y) {
    for (int x = radius; x < width - radius - 1; ++x) {
      EnhanceWindow window;
      window.left = x - radius;
      window.top = y - radius;
      window.width = static_cast<int32_t>(side);
      window.height = static_cast<int32_t>(side);
      double lm[3];
      double lv[3];
      for (int c = 0; c < 3; ++c) lm[c] = GetAvgOfImageEnhance(&window, width, src, c);
      for (int c = 0; c < 3; ++c) lv[c] = GetVarianceOfImageEnhance(&window, lm[c], width, src, c);
      const int32_t p = src[static_cast<int64_t>(y) * width + x];
      int32_t out[3] = {red(p), green(p), blue(p)};
      for (int c = 0; c < 3; ++c) {
        // Unlike in wordEnhance, the pixel is still written: this channel just keeps its source
        // value.
        if (lv[c] == 0.0) continue;
        // The numerator is the picture's variance itself, not its root: 400 over a local variance
        // of 100 gives 40 before the cap.
        double gain = gv[c] / std::sqrt(lv[c]);
        if (gain > static_cast<double>(maxGain)) gain = static_cast<double>(maxGain);
        const double value = static_cast<double>(out[c]);
        const double r = lm[c] + gain * (value - lm[c]);
        out[c] = truncateAndClamp(r);
      }
      dst[static_cast<int64_t>(y) * width + x] = ARGB(255, out[0], out[1], out[2]);
    }
  }
}

}  // namespace kesta::ref
