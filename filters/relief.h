// Relief (emboss): each pixel against the pixel visited two steps before it in a
// column-by-column walk (x outer, y inner; the walk runs on across column ends).
//
// Contract: in place over width*height pixel words. References are always entry values: (x, y)
// with y >= 2 against (x, y - 2), (x, 0) and (x, 1) against the last two pixels of column x - 1,
// (0, 0) against the word 0 and (0, 1) against (0, 0); a single row against two to the left.
// The level, gray value of (channel differences + 128), is clamped to 0..255 before it is
// packed, so that it never spills into other channels (unclamped, a black pixel after a white
// one would come out 0xFFFFFF81): every output is ARGB(alpha, v, v, v) with the pixel's own
// alpha. The walk runs row by row, bottom up, in strips of columns, with the same result as the
// column walk.
#pragma once

#include <cstdint>

namespace kesta {

void convertRelief(int32_t* pixels, int width, int height);

}  // namespace kesta
