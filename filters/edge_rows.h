// Edge rows of the strokes: the plain row and its vector rows side by side, and the table
// convertStrokes runs. Integer kernels in 16-bit lanes: no rounding mode or subnormal enters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/row_table.h"
#include "pixel/vector_paths.h"

namespace kesta {

// The stroke word of a level 0..255: the level in red, green and blue, alpha 0.
constexpr int32_t strokeWord(int32_t level) { return level * 0x010101; }

// out[k] = e * 0x010101 for k < n, e = min(|H| + |V|, 255) XOR flip (flip 0, or 255 for
// 255 - e), from three rows of gray values 0..255: up[k], up[k + 1], up[k + 2] are the left,
// centre and right columns of output k (likewise mid and down), so each row is read at n + 2
// elements and no further.
#define KESTA_ROW_ARGS_EdgeRow                                         \
  const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out, size_t n, \
      int32_t flip
using EdgeRowFn = void (*)(KESTA_ROW_ARGS_EdgeRow);

// The rows, plain first and widest last: a new ISA is a line here and its lane-set file.
#define KESTA_ROWS_edges(X) \
  X(EdgeRow, C) \
  X(EdgeRow, Vec) \
  X(EdgeRow, SSE2) \
  X(EdgeRow, NEON) \
  X(EdgeRow, AVX2)

KESTA_ROWS_edges(KESTA_DECLARE_ROW)

inline constexpr RowVariant<EdgeRowFn> kEdgeRows[] = {
    KESTA_ROWS_edges(KESTA_ROW_VARIANT)};

}  // namespace kesta
