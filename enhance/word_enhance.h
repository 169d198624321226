// Text enhancement: local contrast from the window statistics of the text functions.
//
// Contract: reads `src`, writes `dst` (width*height words each) at the handled positions
// x, y in radius .. size-radius-2; every other element of `dst` keeps its value. Written pixels
// are opaque grays. radius >= 0.
#pragma once

#include <cstdint>

namespace kesta {

// Returns false only when working memory could not be had; `dst` is then unchanged.
bool wordEnhance(const int32_t* src, int32_t* dst, int width, int height, int radius,
                 int maxGain);

}  // namespace kesta
