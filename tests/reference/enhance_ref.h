// Literal versions of the two enhancements: every window's statistics recomputed from scratch
// by the four exported statistics functions, positions in the described order.
#pragma once

#include <cstdint>

namespace kesta::ref {

// Both read `src` and write `dst` (width*height words each) at the handled positions only.
void wordEnhance(const int32_t* src, int32_t* dst, int width, int height, int radius,
                 int maxGain);
void imageEnhance(const int32_t* src, int32_t* dst, int width, int height, int radius,
                  int maxGain);

// The whole picture's variances GV[c] of the image enhancement: the exported mean and variance
// functions over the whole picture, its sequential sums literally.
void pictureVariances(const int32_t* src, int width, int height, double gv[3]);

// r to an output channel: truncation toward zero, then 0..255; a value beyond int range
// saturates first (a Java cast), where a plain C++ cast would be undefined.
int32_t truncateAndClamp(double r);

}  // namespace kesta::ref
