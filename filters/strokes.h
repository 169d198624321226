// Edge strokes: |H| + |V| of the 3x3 Sobel operator on the gray picture, capped at 255.
//
// Contract: `pixels` (width*height words) is replaced in place by its gray words
// ARGB(alpha, g, g, g); `strokes` (width*height) receives level * 0x010101 (alpha 0): the edge
// value when brightStrokes, else 255 minus it. The top and bottom rows, the left column and the
// right-most column get the border value 0 (255 when !brightStrokes): no element keeps the
// caller's stale word. The buffers must not overlap. The gray step and the
// edge step run together, row by row, with the same result as two whole-picture steps.
#pragma once

#include <cstdint>

namespace kesta {

void convertStrokes(int32_t* pixels, int32_t* strokes, int width, int height, bool brightStrokes);

}  // namespace kesta
