// Ink rows: the plain row and its vector rows side by side, and the table convertInk runs.
//
// Each row filters n pixel words in place, the whole row (a vector row does its tail with the
// plain row), and gives the same words as the plain row for every input. Integer kernels: no
// rounding mode or subnormal enters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/row_table.h"
#include "pixel/vector_paths.h"

namespace kesta {

// Opaque white where (6966 r + 23436 g + 2366 b) >> 15 > 126, opaque black elsewhere.
#define KESTA_ROW_ARGS_InkRow int32_t* pixels, size_t n
using InkRowFn = void (*)(KESTA_ROW_ARGS_InkRow);

// The rows, plain first and widest last: a new ISA is a line here and its lane-set file.
#define KESTA_ROWS_ink(X) \
  X(InkRow, C) \
  X(InkRow, Vec) \
  X(InkRow, SSE2) \
  X(InkRow, NEON) \
  X(InkRow, AVX2)

KESTA_ROWS_ink(KESTA_DECLARE_ROW)

inline constexpr RowVariant<InkRowFn> kInkRows[] = {
    KESTA_ROWS_ink(KESTA_ROW_VARIANT)};

}  // namespace kesta
