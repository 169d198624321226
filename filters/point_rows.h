// Row kernels of the point filters: the plain row and every vector row side by side.
//
// Each row filters n pixel words in place, the whole row (a vector row does its tail with the
// plain row), and gives the same words as the plain row for every input. convertInk runs
// InkRow, the best row this build compiled; the tests run each compiled row against
// InkRow_C. Integer kernels: no rounding mode or subnormal enters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/vector_paths.h"

namespace kesta {

// Opaque white where (6966 r + 23436 g + 2366 b) >> 15 > 126, opaque black elsewhere.
void InkRow_C(int32_t* pixels, size_t n);
#if KESTA_SSE2
void InkRow_SSE2(int32_t* pixels, size_t n);
#endif
#if KESTA_NEON
void InkRow_NEON(int32_t* pixels, size_t n);
#endif

inline void InkRow(int32_t* pixels, size_t n) {
#if KESTA_SSE2
  InkRow_SSE2(pixels, n);
#elif KESTA_NEON
  InkRow_NEON(pixels, n);
#else
  InkRow_C(pixels, n);
#endif
}

}  // namespace kesta
