#include "tests/reference/sketch_ref.h"

#include <cmath>
#include <cstddef>

#include "pixel/channels.h"
#include "tests/reference/reference.h"

namespace kesta::ref {

void sketchWeights(float weights[121], float* sum) {
  const double pi = 3.14159265358979323846;
  // Exponent scale and peak height in single precision; the peak is used widened to double.
  const float m = static_cast<float>(-1.0 / (2.0 * 20.0 * 20.0));
  const double s = static_cast<double>(static_cast<float>(1.0 / (20.0 * std::sqrt(2.0 * pi))));
  float total = 0.0f;
  for (int k = -60; k <= 60; ++k) {
    const float kf = static_cast<float>(k);
    const float e = (kf * m) * kf;
    const double ex = std::exp(static_cast<double>(e));
    const double raw = ex * s;
    weights[k + 60] = static_cast<float>(raw);
    total = total + weights[k + 60];
  }
  for (int i = 0; i < 121; ++i) weights[i] = weights[i] / total;
  *sum = total;
}

void convertSketch(int32_t* sketch, int32_t* pixels, int width, int height) {
  auto at = [width](int x, int y) {
    return static_cast<ptrdiff_t>(y) * width + x;
  };

  // Step 1: gray value and its inverse, column by column.
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const int32_t p = pixels[at(x, y)];
      const int32_t g = grayValue(red(p), green(p), blue(p));
      pixels[at(x, y)] = 255 - g;
      sketch[at(x, y)] = g;
    }
  }

  // Step 2: the weight table.
  float w[121];
  float sum = 0.0f;
  sketchWeights(w, &sum);

  // Step 3: horizontal pass, in place; taps left of x already hold this pass's results.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float acc = 0.0f;
      float wsum = 0.0f;
      for (int k = -60; k <= 60; ++k) {
        if (x + k >= 0 && x + k < width) {
          const float v = static_cast<float>(pixels[at(x + k, y)] & 0xFF);
          const float product = v * w[k + 60];
          acc = acc + product;
          wsum = wsum + w[k + 60];
        }
      }
      pixels[at(x, y)] = static_cast<int32_t>(acc / wsum);
    }
  }

  // Step 4: vertical pass, in place; taps above y already hold this pass's results.
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      float acc = 0.0f;
      float wsum = 0.0f;
      for (int k = -60; k <= 60; ++k) {
        if (y + k >= 0 && y + k < height) {
          const float v = static_cast<float>(pixels[at(x, y + k)] & 0xFF);
          const float product = v * w[k + 60];
          acc = acc + product;
          wsum = wsum + w[k + 60];
        }
      }
      pixels[at(x, y)] = static_cast<int32_t>(acc / wsum);
    }
  }

  // Step 5: colour dodge.
  for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(width) * height; ++i) {
    const int32_t g = sketch[i] & 0xFF;
    const int32_t b = pixels[i] & 0xFF;
    if (b == 255) {
      sketch[i] = ARGB(255, 0, 0, 0);  // divisor 0: black
      continue;
    }
    const int32_t q = (g * b) / (255 - b);
    int32_t t = g + q;
    if (t > 255) t = 255;
    sketch[i] = ARGB(255, t, t, t);
  }
}

}  // namespace kesta::ref
