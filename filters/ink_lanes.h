// The ink row written once over a lane set, compiled once per instruction set
// (filters/ink_rows.cpp for the portable vector types and SSE2, filters/ink_rows_avx2.cpp for
// AVX2). Everything here has internal linkage, so each file keeps its own copy.
//
// The sum 6966 r + 23436 g + 2366 b needs a 32-bit multiply SSE2 lacks; the weights fit 16
// bits, so a pair multiply-add (pmaddwd) forms it from the byte pairs [blue, red] and
// [green, alpha] of every word. A lane set L provides
//   V, kLanes            a vector of kLanes int32 words (GCC/Clang vector type)
//   pairSums(a, b)       per word: lo16(a) lo16(b) + hi16(a) hi16(b), signed 16-bit halves
//   highBytes(p)         per 16-bit half: its high byte, so the pairs [green, alpha]
//   kTail                the row that takes the last n % kLanes words
// (V, kLanes and kTail from LaneShape, pixel/row_table.h)
// Integer lanes: no rounding mode or subnormal enters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/ink_rows.h"
#include "pixel/pixel.h"
#include "pixel/simd.h"

namespace kesta {
namespace {

template <typename L>
void inkRow(int32_t* pixels, size_t n) {
  using V = typename L::V;
  const V brWeights = V{} + ((6966 << 16) | 2366);
  const V gWeight = V{} + 23436;
  const V below = V{} + (127 * 32768 - 1);  // y > 126 means sum >= 127 << 15
  const V black = V{} + kOpaqueBlack;
  size_t i = 0;
  for (; i + L::kLanes <= n; i += L::kLanes) {
    const V p = simd::load<V>(pixels + i);
    const V sum = L::pairSums(p & 0x00FF00FF, brWeights) + L::pairSums(L::highBytes(p), gWeight);
    simd::store(pixels + i, (sum > below) | black);
  }
  L::kTail(pixels + i, n - i);
}

}  // namespace
}  // namespace kesta
