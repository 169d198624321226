// Relief rows: the plain row and its vector rows side by side, and the table convertRelief runs.
// The NEON row is integer only (armv7's flush-to-zero cannot reach it); the double sums run in
// scalar or double lanes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/gray_rows.h"
#include "pixel/row_table.h"
#include "pixel/vector_paths.h"

namespace kesta {

// out[i] = ARGB(alpha(cur[i]), v, v, v) with v the gray value of the channel differences
// cur[i] - ref[i] plus 128 each, clamped to 0..255, for i < n. `out` may be `cur`; `ref`
// overlaps neither.
#define KESTA_ROW_ARGS_ReliefRow const int32_t* cur, const int32_t* ref, int32_t* out, size_t n
using ReliefRowFn = void (*)(KESTA_ROW_ARGS_ReliefRow);

// The rows, plain first and widest last: a new ISA is a line here and its lane-set file.
#define KESTA_ROWS_relief(X) \
  X(ReliefRow, C) \
  X(ReliefRow, Vec) \
  X(ReliefRow, SSE2) \
  X(ReliefRow, NEON) \
  X(ReliefRow, AVX2)

KESTA_ROWS_relief(KESTA_DECLARE_ROW)

inline constexpr RowVariant<ReliefRowFn> kReliefRows[] = {
    KESTA_ROWS_relief(KESTA_ROW_VARIANT)};

}  // namespace kesta
