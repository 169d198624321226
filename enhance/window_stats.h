// Window statistics: the mean and the spread of one channel inside a rectangle of a picture,
// exported under their plain C names.
//
// Sums are doubles that start at 0.0 and take every term in row-major order of the window.
// The text functions read the low byte (blue) and divide by N = height*width (the 32-bit
// product, wrapping) twice; the image functions read red (0), green (1) or blue (2) and divide
// once; any other selector adds no term. A window with no pixels gives 0.0 / N. They only read.
#pragma once

#include <cstdint>

extern "C" {

struct EnhanceWindow {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};

double GetAvgOfWordEnhance(const EnhanceWindow* window, int32_t stride, const int32_t* pixels);
double GetVarianceOfWordEnhance(const EnhanceWindow* window, double mean, int32_t stride,
                                const int32_t* pixels);
double GetAvgOfImageEnhance(const EnhanceWindow* window, int32_t stride, const int32_t* pixels,
                            int32_t channel);
double GetVarianceOfImageEnhance(const EnhanceWindow* window, double mean, int32_t stride,
                                 const int32_t* pixels, int32_t channel);
}
