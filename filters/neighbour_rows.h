// Row kernels of the relief and the edge strokes: the plain row and its vector rows side by
// side, each list ending with the row the filter runs. The NEON rows are integer only (armv7's
// flush-to-zero cannot reach them); the relief's double sums run in scalar or double lanes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/gray_rows.h"

namespace kesta {

// Relief: out[i] = ARGB(alpha(cur[i]), v, v, v) with v the gray value of the channel
// differences cur[i] - ref[i] plus 128 each, clamped to 0..255, for i < n. `out` may be `cur`;
// `ref` overlaps neither.
using ReliefRowFn = void (*)(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n);

void ReliefRow_C(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n);
void ReliefRow_Vec(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n);
#if KESTA_SSE2
void ReliefRow_SSE2(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n);
#endif
#if KESTA_NEON
void ReliefRow_NEON(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n);
#endif

inline constexpr RowVariant<ReliefRowFn> kReliefRows[] = {
    {"c", ReliefRow_C},
    {"vector", ReliefRow_Vec},
#if KESTA_SSE2
    {"sse2", ReliefRow_SSE2},
#endif
#if KESTA_NEON
    {"neon", ReliefRow_NEON},
#endif
};

// Edge strokes: out[k] = e * 0x010101 for k < n, e = min(|H| + |V|, 255) XOR flip (flip 0, or
// 255 for 255 - e), from three rows of gray values 0..255: up[k], up[k + 1], up[k + 2] are the
// left, centre and right columns of output k (likewise mid and down), so each row is read at
// n + 2 elements.
using EdgeRowFn = void (*)(const uint16_t* up, const uint16_t* mid, const uint16_t* down,
                           int32_t* out, size_t n, int32_t flip);

void EdgeRow_C(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out,
               size_t n, int32_t flip);
// GCC/Clang vector types: the NEON kernel, and the portable one.
void EdgeRow_Vec(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out,
                 size_t n, int32_t flip);
#if KESTA_SSE2
void EdgeRow_SSE2(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out,
                  size_t n, int32_t flip);
#endif

inline constexpr RowVariant<EdgeRowFn> kEdgeRows[] = {
    {"c", EdgeRow_C},
    {"vector", EdgeRow_Vec},
#if KESTA_SSE2
    {"sse2", EdgeRow_SSE2},
#endif
};

}  // namespace kesta
