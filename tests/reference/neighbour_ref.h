// Literal relief and edge strokes, read straight off their descriptions: the relief's
// column-by-column walk with its two carried words, the strokes' three whole-picture steps with
// the two Sobel tables. The library's row-wise fast code is tested against these bit for bit.
#pragma once

#include <cstdint>

namespace kesta::ref {

// Relief in place. Pixels are visited x outer, y inner; each takes as reference the entry
// value of the pixel visited two steps before (the word 0 for the first, the first pixel's entry
// value for the second). The level is clamped to 0..255 before it is packed with the pixel's
// own alpha.
void convertRelief(int32_t* pixels, int width, int height);

// Edge strokes: step 1 turns `pixels` into gray words in place, step 2 writes edge values (or
// 255 minus them when !brightStrokes) into `strokes`, with the border value on the top and
// bottom rows and the left and right columns, step 3 packs every value v as ARGB(alpha(v), v,
// v, v).
void convertStrokes(int32_t* pixels, int32_t* strokes, int width, int height, bool brightStrokes);

}  // namespace kesta::ref
