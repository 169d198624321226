// Packing rows: the plain row and its vector rows side by side, and the table
// createRawMonochromeData runs.
//
// A vector row gives the same bytes as the plain row for every input and does its own tail with
// it. Integer kernels: no rounding mode or subnormal enters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/row_table.h"
#include "pixel/vector_paths.h"

namespace kesta {

// Packs `groups` complete groups of eight dot bytes: packed[g] holds dots 8g .. 8g + 7, the
// first in bit 7, a bit set only for a dot byte of exactly 1. Reads 8 * groups bytes of `dots`,
// writes `groups` bytes of `packed`; the buffers do not overlap.
#define KESTA_ROW_ARGS_PackRow const int8_t* dots, size_t groups, int8_t* packed
using PackRowFn = void (*)(KESTA_ROW_ARGS_PackRow);

// The rows, plain first and widest last: a new ISA is a line here and its lane-set file.
#define KESTA_ROWS_pack(X) \
  X(PackRow, C) \
  X(PackRow, SSE2) \
  X(PackRow, NEON)

KESTA_ROWS_pack(KESTA_DECLARE_ROW)

inline constexpr RowVariant<PackRowFn> kPackRows[] = {
    KESTA_ROWS_pack(KESTA_ROW_VARIANT)};

}  // namespace kesta
