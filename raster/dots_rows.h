// Dot rows: the plain row and its vector rows side by side, and the table
// convertArgbToGrayscale runs.
//
// A vector row gives the same bytes as the plain row for every input and does its own tail with
// it. Integer kernels: no rounding mode or subnormal enters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/row_table.h"
#include "pixel/vector_paths.h"

namespace kesta {

// One row of dot bytes: dots[x] = 1 where the lowest byte of pixels[x] is above 127, else 0,
// for x < n. The buffers do not overlap.
#define KESTA_ROW_ARGS_DotsRow const int32_t* pixels, size_t n, int8_t* dots
using DotsRowFn = void (*)(KESTA_ROW_ARGS_DotsRow);

// The rows, plain first and widest last: a new ISA is a line here and its lane-set file.
#define KESTA_ROWS_dots(X) \
  X(DotsRow, C) \
  X(DotsRow, Vec) \
  X(DotsRow, SSE2) \
  X(DotsRow, NEON) \
  X(DotsRow, AVX2)

KESTA_ROWS_dots(KESTA_DECLARE_ROW)

inline constexpr RowVariant<DotsRowFn> kDotsRows[] = {
    KESTA_ROWS_dots(KESTA_ROW_VARIANT)};

}  // namespace kesta
