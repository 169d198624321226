// The dot row written once over a lane set, compiled once per instruction set
// (raster/dots_rows.cpp for the portable vector types and SSE2, raster/dots_rows_avx2.cpp for
// AVX2). Everything here has internal linkage, so each file keeps its own copy.
//
// Each word shifted left by 24 is negative exactly when its lowest byte is above 127; signed
// saturating packs keep the sign. A lane set L provides
//   V, B, kLanes            a vector of kLanes int32 words, one of 4 kLanes int8 bytes
//   signBytes(w)            the bytes of the four vectors w, in order, each with its word's sign
//   kTail                   the row that takes the last n % (4 kLanes) words
// (V, kLanes and kTail from LaneShape, pixel/row_table.h)
// Integer lanes: no rounding mode or subnormal enters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/simd.h"
#include "raster/dots_rows.h"

namespace kesta {
namespace {

template <typename L>
void dotsRow(const int32_t* pixels, size_t n, int8_t* dots) {
  using V = typename L::V;
  using B = typename L::B;
  constexpr size_t kGroup = 4 * L::kLanes;
  const size_t blocks = n / kGroup;
  const int32_t* in = pixels;
  int8_t* out = dots;
  for (size_t b = 0; b < blocks; ++b, in += kGroup, out += kGroup) {
    V w[4];
    for (size_t k = 0; k < 4; ++k) w[k] = simd::load<V>(in + L::kLanes * k) << 24;
    const B signs = L::signBytes(w);
    simd::store(out, (signs < B{}) & 1);
  }
  L::kTail(pixels + blocks * kGroup, n % kGroup, dots + blocks * kGroup);
}

}  // namespace
}  // namespace kesta
