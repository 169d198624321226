// Edge strokes: |H| + |V| of the 3x3 Sobel operator on the gray picture, capped at 255.
//
// Contract: `pixels` (width*height words) is replaced in place by its gray words
// ARGB(alpha, g, g, g); `strokes` (width*height) receives level * 0x010101 (alpha 0): the edge
// value when brightStrokes, else 255 minus it. The top and bottom rows, the left column and the
// right-most column get the border value 0 (255 when !brightStrokes): no element keeps the
// caller's stale word. The buffers must not overlap. The gray step and the
// edge step run together, row by row, with the same result as two whole-picture steps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesta {

// The picture is handled in strips of this many columns, each row of a strip turned gray just
// before the row above it needs it; three rows of gray values travel down the strip in a ring
// of 16-bit lanes. Step 2 reads only gray values, so this gives the same strokes as three
// whole-picture steps. The strip is twice the relief's: its ring rows are 16-bit, so 2048
// columns make a 12 KB ring (as the relief's three 4 KB rows; the ring is on the heap, taken
// with the call's other memory, so a small thread stack holds every band), and a strip's row
// of pixels and of strokes (8 KB each) stay in a 32 KB L1 data cache beside it.
constexpr size_t kStrokesStrip = 2048;

// False when the working memory (12 KB, more in bands) cannot be had; nothing is written then.
bool convertStrokes(int32_t* pixels, int32_t* strokes, int width, int height, bool brightStrokes);
// The same, with a copy of every word of `strokes` written into `mirror` as its row strip is
// done (pixel/mirror.h): width*height words that overlap neither buffer.
bool convertStrokesMirrored(int32_t* pixels, int32_t* strokes, int width, int height,
                            bool brightStrokes, int32_t* mirror);

}  // namespace kesta
