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

#include <cstddef>
#include <cstdint>

namespace kesta {

// The picture is handled in strips of this many columns, right to left, so that the references
// of a strip's first two rows, which lie one column to the left on the last two rows, are
// either saved from this strip or still untouched in the strip to its left. A strip row is
// 4 KB, so a row and its reference two rows up stay in a 32 KB L1 data cache, and the three
// saved rows take 12 KB of heap whatever the picture's size (in bands, each band keeps one
// 4 KB row on the stack and the saved rows on the heap).
constexpr size_t kReliefStrip = 1024;

// False when the working memory (12 KB, more in bands) cannot be had; nothing is written then.
bool convertRelief(int32_t* pixels, int width, int height);
// The same, with a copy of every output word written into `mirror` as its row strip is done
// (pixel/mirror.h): width*height words that do not overlap `pixels`.
bool convertReliefMirrored(int32_t* pixels, int width, int height, int32_t* mirror);

}  // namespace kesta
