// Relief (emboss): each pixel against the pixel visited two steps before it in a
// column-by-column walk (x outer, y inner; the walk runs on across column ends).
//
// Contract: in place over width*height pixel words. References are always entry values. The
// level, gray value of (channel differences + 128), is clamped to 0..255 so that it never spills
// into other channels; alpha is the pixel's own.
#pragma once

#include <cstdint>

namespace kesta {

// Returns false only when working memory could not be had; `pixels` is then unchanged.
bool convertRelief(int32_t* pixels, int width, int height);

}  // namespace kesta
