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
using PackRowFn = void (*)(const int8_t* dots, size_t groups, int8_t* packed);

void PackRow_C(const int8_t* dots, size_t groups, int8_t* packed);
#if KESTA_SSE2
void PackRow_SSE2(const int8_t* dots, size_t groups, int8_t* packed);
#endif
#if KESTA_NEON
void PackRow_NEON(const int8_t* dots, size_t groups, int8_t* packed);
#endif

inline constexpr RowVariant<PackRowFn> kPackRows[] = {
    {"c", PackRow_C},
#if KESTA_SSE2
    {"sse2", PackRow_SSE2},
#endif
#if KESTA_NEON
    {"neon", PackRow_NEON},
#endif
};

}  // namespace kesta
