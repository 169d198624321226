// Image enhancement: local contrast per colour channel, the gain being the channel's
// whole-picture variance over the window's standard deviation, capped at maxGain.
//
// Contract: reads `src`, writes `dst` (width*height words each) at the handled positions
// x, y in radius .. size-radius-2 (always written, alpha 255); every other element of `dst`
// keeps its value. radius >= 0.
#pragma once

#include <cstdint>

namespace kesta {

// Returns false only when working memory could not be had; `dst` is then unchanged.
bool imageEnhance(const int32_t* src, int32_t* dst, int width, int height, int radius, int maxGain);
// The same, with every element of `dst` as it ends (written or kept) copied into `mirror`
// (width*height words that overlap neither buffer) row by row as each row is final.
bool imageEnhanceMirrored(const int32_t* src, int32_t* dst, int width, int height, int radius,
                          int maxGain, int32_t* mirror);

}  // namespace kesta
