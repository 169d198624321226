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
using DotsRowFn = void (*)(const int32_t* pixels, size_t n, int8_t* dots);

void DotsRow_C(const int32_t* pixels, size_t n, int8_t* dots);
#if KESTA_SSE2
void DotsRow_SSE2(const int32_t* pixels, size_t n, int8_t* dots);
#endif
#if KESTA_NEON
void DotsRow_NEON(const int32_t* pixels, size_t n, int8_t* dots);
#endif

inline constexpr RowVariant<DotsRowFn> kDotsRows[] = {
    {"c", DotsRow_C},
#if KESTA_SSE2
    {"sse2", DotsRow_SSE2},
#endif
#if KESTA_NEON
    {"neon", DotsRow_NEON},
#endif
};

}  // namespace kesta
