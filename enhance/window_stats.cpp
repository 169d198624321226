#include "enhance/window_stats.h"

#include <cstddef>

#include "pixel/pixel.h"

namespace {

// The pixel word at window column i, row j.
inline int32_t at(const EnhanceWindow* w, int32_t stride, const int32_t* pixels, int32_t i,
                  int32_t j) {
  const ptrdiff_t index = (static_cast<ptrdiff_t>(w->top) + j) * stride + (w->left + i);
  return pixels[index];
}

inline double count(const EnhanceWindow* w) {
  // The count is the 32-bit signed product, wrapping like the 32-bit multiply it is (formed
  // on unsigned patterns: no undefined overflow). The callers' windows never wrap; a window
  // with no pixels gives 0.0 / N, which depends on N even when the product wraps.
  const uint32_t n = static_cast<uint32_t>(w->height) * static_cast<uint32_t>(w->width);
  return static_cast<double>(static_cast<int32_t>(n));
}

}  // namespace

// Every sum is a double from 0.0, terms added in row-major window order; the orders and the
// double divisions of the text functions are part of the values their callers depend on.

KESTA_EXPORT double GetAvgOfWordEnhance(const EnhanceWindow* window, int32_t stride,
                                        const int32_t* pixels) {
  double sum = 0.0;
  for (int32_t j = 0; j < window->height; ++j) {
    for (int32_t i = 0; i < window->width; ++i) {
      sum += static_cast<double>(at(window, stride, pixels, i, j) & 0xFF);
    }
  }
  const double n = count(window);
  return sum / n / n;
}

KESTA_EXPORT double GetVarianceOfWordEnhance(const EnhanceWindow* window, double mean,
                                             int32_t stride, const int32_t* pixels) {
  double sum = 0.0;
  for (int32_t j = 0; j < window->height; ++j) {
    for (int32_t i = 0; i < window->width; ++i) {
      const double d = static_cast<double>(at(window, stride, pixels, i, j) & 0xFF) - mean;
      sum += d * d;
    }
  }
  const double n = count(window);
  return sum / n / n;
}

KESTA_EXPORT double GetAvgOfImageEnhance(const EnhanceWindow* window, int32_t stride,
                                         const int32_t* pixels, int32_t channel) {
  double sum = 0.0;
  for (int32_t j = 0; j < window->height; ++j) {
    for (int32_t i = 0; i < window->width; ++i) {
      const int32_t v = kesta::channelOf(at(window, stride, pixels, i, j), channel);
      if (v >= 0) sum += static_cast<double>(v);
    }
  }
  return sum / count(window);
}

KESTA_EXPORT double GetVarianceOfImageEnhance(const EnhanceWindow* window, double mean,
                                              int32_t stride, const int32_t* pixels,
                                              int32_t channel) {
  double sum = 0.0;
  for (int32_t j = 0; j < window->height; ++j) {
    for (int32_t i = 0; i < window->width; ++i) {
      const int32_t v = kesta::channelOf(at(window, stride, pixels, i, j), channel);
      if (v >= 0) {
        const double d = static_cast<double>(v) - mean;
        sum += d * d;
      }
    }
  }
  return sum / count(window);
}
