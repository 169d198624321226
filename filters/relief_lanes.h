// The relief's per-pixel facts that every ISA's row shares: the terms' offset, the sums'
// bounds and the literal level of one pixel. Internal linkage, so a file built for a wider ISA
// keeps its own copy.
//
// The SSE2 and AVX2 rows are not one lane set: SSE2 has no byte shuffle, so its row settles a
// group with equal differences out of line through the table, where the AVX2 row looks the
// lowered levels up in the lanes for every group. Both take their gray-word helpers from the
// gray rows' lane sets (pixel/gray_lanes.h, pixel/gray_lanes_avx2.h).
#pragma once

#include <cstdint>

#include "pixel/pixel.h"

namespace kesta {
namespace {

// Each term is a channel difference plus 128, so flat areas come out middle gray.
constexpr int32_t kTermOffset = 128;
// The offsets in the weighted sum s = 30 t1 + 59 t2 + 11 t3: 128 times the weights' sum, 100.
[[maybe_unused]] constexpr int32_t kSumOffset = kTermOffset * 100;
// The largest sum whose quotient is 255: clamping s to 0..kTopSum clamps the level to 0..255.
[[maybe_unused]] constexpr int32_t kTopSum = 255 * 100 + 99;

// The level of one pixel: gray value of (channel differences + 128), clamped to 0..255.
inline int32_t reliefLevel(int32_t c, int32_t r) {
  const int32_t level =
      grayValue(red(c) - red(r) + kTermOffset, green(c) - green(r) + kTermOffset,
                blue(c) - blue(r) + kTermOffset);
  return level < 0 ? 0 : (level > 255 ? 255 : level);
}

inline int32_t reliefWord(int32_t c, int32_t r) {
  const int32_t v = reliefLevel(c, r);
  return ARGB(alpha(c), v, v, v);
}

}  // namespace
}  // namespace kesta
