// Row kernels of the print raster: the plain row and every vector row side by side.
//
// A vector row gives the same bytes as its plain row for every input and does its own tail
// with it. convertArgbToGrayscale runs DotsRow and createRawMonochromeData PackRow, the best
// rows this build compiled; the tests run each compiled row against the plain one. Integer
// kernels: no rounding mode or subnormal enters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/vector_paths.h"

namespace kesta {

// One row of dot bytes: dots[x] = 1 where the lowest byte of pixels[x] is above 127, else 0,
// for x < n. The buffers do not overlap.
void DotsRow_C(const int32_t* pixels, size_t n, int8_t* dots);
#if KESTA_SSE2
void DotsRow_SSE2(const int32_t* pixels, size_t n, int8_t* dots);
#endif
#if KESTA_NEON
void DotsRow_NEON(const int32_t* pixels, size_t n, int8_t* dots);
#endif

inline void DotsRow(const int32_t* pixels, size_t n, int8_t* dots) {
#if KESTA_SSE2
  DotsRow_SSE2(pixels, n, dots);
#elif KESTA_NEON
  DotsRow_NEON(pixels, n, dots);
#else
  DotsRow_C(pixels, n, dots);
#endif
}

// Packs `groups` complete groups of eight dot bytes: packed[g] holds dots 8g .. 8g + 7, the
// first in bit 7, a bit set only for a dot byte of exactly 1. Reads 8 * groups bytes of `dots`,
// writes `groups` bytes of `packed`; the buffers do not overlap.
void PackRow_C(const int8_t* dots, size_t groups, int8_t* packed);
#if KESTA_SSE2
void PackRow_SSE2(const int8_t* dots, size_t groups, int8_t* packed);
#endif
#if KESTA_NEON
void PackRow_NEON(const int8_t* dots, size_t groups, int8_t* packed);
#endif

inline void PackRow(const int8_t* dots, size_t groups, int8_t* packed) {
#if KESTA_SSE2
  PackRow_SSE2(dots, groups, packed);
#elif KESTA_NEON
  PackRow_NEON(dots, groups, packed);
#else
  PackRow_C(dots, groups, packed);
#endif
}

}  // namespace kesta
