// Relief rows: the plain row and its vector rows side by side, and the table convertRelief runs.
// The NEON row is integer only (armv7's flush-to-zero cannot reach it); the double sums run in
// scalar or double lanes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/gray_rows.h"
#include "pixel/row_table.h"
#include "pixel/vector_paths.h"

namespace kesta {

// out[i] = ARGB(alpha(cur[i]), v, v, v) with v the gray value of the channel differences
// cur[i] - ref[i] plus 128 each, clamped to 0..255, for i < n. `out` may be `cur`; `ref`
// overlaps neither.
using ReliefRowFn = void (*)(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n);

void ReliefRow_C(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n);
void ReliefRow_Vec(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n);
#if KESTA_SSE2
void ReliefRow_SSE2(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n);
#endif
#if KESTA_NEON
void ReliefRow_NEON(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n);
#endif
#if KESTA_X86_WIDE && KESTA_SSE2
void ReliefRow_AVX2(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n);
#endif

inline constexpr RowVariant<ReliefRowFn> kReliefRows[] = {
    {"c", ReliefRow_C},
    {"vec", ReliefRow_Vec},
#if KESTA_SSE2
    {"sse2", ReliefRow_SSE2},
#endif
#if KESTA_NEON
    {"neon", ReliefRow_NEON},
#endif
#if KESTA_X86_WIDE && KESTA_SSE2
    {"avx2", ReliefRow_AVX2, cpuHasAvx2},
#endif
};

}  // namespace kesta
