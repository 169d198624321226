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
// The same, with every element of `dst` as it ends (written or kept) copied into `mirror`
// (width*height words that overlap neither buffer) row by row as each row is final.
bool wordEnhanceMirrored(const int32_t* src, int32_t* dst, int width, int height, int radius,
                         int maxGain, int32_t* mirror);

}  // namespace kesta
