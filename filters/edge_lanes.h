// The strokes' edge row written once over a lane set, compiled once per instruction set
// (filters/edge_rows.cpp for the portable vector types, SSE2 and NEON, filters/edge_rows_avx2.cpp
// for AVX2). Everything here has internal linkage, so each file keeps its own copy.
//
// A lane set L provides
//   V, kLanes                 a vector of kLanes signed 16-bit lanes (GCC/Clang vector type)
//   abs(v), min(a, b)         per lane; |h| + |v| is at most 2040, inside the lanes
//   storeStrokeWords(out, e)  the words e * 0x010101 of kLanes levels e (0..255), in order
//   kTail                     the row that takes the last n % kLanes outputs
// (V, kLanes and kTail from LaneShape, pixel/row_table.h)
// Integer lanes: no rounding mode or subnormal enters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/edge_rows.h"
#include "pixel/simd.h"

namespace kesta {
namespace {

// kLanes outputs a step; no load reaches past element n + 1 of a row.
template <typename L>
void edgeRow(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out,
             size_t n, int32_t flip) {
  using V = typename L::V;
  size_t k = 0;
  const V cap = V{} + 255;
  const V flipLanes = V{} + static_cast<int16_t>(flip);
  for (; k + L::kLanes <= n; k += L::kLanes) {
    const V ul = simd::load<V>(up + k), uc = simd::load<V>(up + k + 1);
    const V ur = simd::load<V>(up + k + 2);
    const V ml = simd::load<V>(mid + k), mr = simd::load<V>(mid + k + 2);
    const V dl = simd::load<V>(down + k), dc = simd::load<V>(down + k + 1);
    const V dr = simd::load<V>(down + k + 2);
    // v = row below - row above, h = left column - right column, weights 1, 2, 1.
    const V v = (dl - ul) + (dr - ur) + ((dc - uc) << 1);
    const V h = (ul + dl + (ml << 1)) - (ur + dr + (mr << 1));
    // 255 - e is e ^ 255 for e in 0..255.
    L::storeStrokeWords(out + k, L::min(L::abs(v) + L::abs(h), cap) ^ flipLanes);
  }
  L::kTail(up + k, mid + k, down + k, out + k, n - k, flip);
}

// The lane operations of the GCC/Clang vector types: |x| = (x ^ m) - m with m = x < 0, and
// the selects of a compare.
template <typename V>
struct VectorEdgeOps {
  static V abs(V x) {
    const V m = x < V{};
    return (x ^ m) - m;
  }
  static V min(V a, V b) {
    const V over = a > b;
    return (a & ~over) | (b & over);
  }
};

}  // namespace
}  // namespace kesta
