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
using InkRowFn = void (*)(int32_t* pixels, size_t n);

void InkRow_C(int32_t* pixels, size_t n);
#if KESTA_SSE2
void InkRow_SSE2(int32_t* pixels, size_t n);
#endif
#if KESTA_NEON
void InkRow_NEON(int32_t* pixels, size_t n);
#endif

inline constexpr RowVariant<InkRowFn> kInkRows[] = {
    {"c", InkRow_C},
#if KESTA_SSE2
    {"sse2", InkRow_SSE2},
#endif
#if KESTA_NEON
    {"neon", InkRow_NEON},
#endif
};

}  // namespace kesta
