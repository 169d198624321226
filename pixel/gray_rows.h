// Gray rows: the plain row and its vector rows side by side, and the exact integer shortcut
// they share with the relief.
//
// The shortcut. For channels r, g, b in 0..255 let s = 30r + 59g + 11b. The real sum
// r*0.3 + g*0.59 + b*0.11 is s / 100, and the double sum of grayValue lies within 2e-13 of it,
// also for the relief's terms -127..383 (three products and two sums below 512, each rounded
// by at most half an ulp, 2.8e-14 below 512, plus 383 times the representation errors of the
// three constants). So wherever s is not a multiple of 100, s / 100 is at least 0.01 away from
// an integer and the truncated double is the integer quotient: floor(s / 100) for s >= 0. On a
// positive multiple of 100 the double may fall an ulp short of the integer and truncate one
// lower ((128, 128, 128) sums to 127.99999999999999); s = 0 is exact.
//
// Settling a multiple. When the three channels are equal, r = g = b = v, s = 100v and the gray
// value is a function of v alone: kEqualGrays below, built at compile time from the literal
// double formula (67 of the 256 values come out as v - 1). The relief's terms are channel
// differences plus 128; where its three differences are equal its terms are equal too, and its
// clamped level is kEqualGrays of the clamped quotient (a term below 1 gives a level of at most
// 0, a term above 255 one of at least 255). Only a multiple of 100 with unequal channels (about
// one pixel in a hundred of a photo, none of a gray picture) takes the double sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixel/pixel.h"
#include "pixel/row_table.h"
#include "pixel/vector_paths.h"

namespace kesta {

// The gray value of (v, v, v) for every v, and the bits of the values where it is v - 1.
struct EqualGrays {
  uint16_t level[256];  // 16-bit, so an SSE2 lane insert reads it straight from memory
  uint8_t lowerBits[32];  // bit v % 8 of byte v / 8: level[v] == v - 1
};

constexpr EqualGrays makeEqualGrays() {
  EqualGrays t{};
  for (int v = 0; v < 256; ++v) {
    const int32_t g = grayValue(v, v, v);
    t.level[v] = static_cast<uint16_t>(g);
    if (g != v) t.lowerBits[v / 8] = static_cast<uint8_t>(t.lowerBits[v / 8] | (1 << (v % 8)));
  }
  return t;
}

inline constexpr EqualGrays kEqualGrays = makeEqualGrays();

// out[i] = ARGB(alpha, v, v, v), v the gray value of in[i], for i < n, and grays[i] = v when
// `grays` is not null. `in` may equal `out` (each group is read before it is written);
// otherwise the buffers must not overlap.
#define KESTA_ROW_ARGS_GrayWordsRow const int32_t* in, int32_t* out, size_t n, uint16_t* grays
using GrayWordsRowFn = void (*)(KESTA_ROW_ARGS_GrayWordsRow);

// The rows, plain first and widest last: a new ISA is a line here and its lane-set file.
#define KESTA_ROWS_gray(X) \
  X(GrayWordsRow, C) \
  X(GrayWordsRow, Vec) \
  X(GrayWordsRow, SSE2) \
  X(GrayWordsRow, NEON) \
  X(GrayWordsRow, AVX2)

KESTA_ROWS_gray(KESTA_DECLARE_ROW)

inline constexpr RowVariant<GrayWordsRowFn> kGrayWordsRows[] = {
    KESTA_ROWS_gray(KESTA_ROW_VARIANT)};

// The gray row of every filter that needs one: the table's chosen row.
inline void grayWordsRow(const int32_t* in, int32_t* out, size_t n, uint16_t* grays = nullptr) {
  chosenRow(kGrayWordsRows).row(in, out, n, grays);
}

}  // namespace kesta
