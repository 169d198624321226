// The ink row's lane set on 256-bit AVX2 vectors (filters/ink_lanes.h); built with -mavx2 (no
// FMA) on x86-64 and run only where the processor has AVX2.
#include <immintrin.h>

#include "filters/ink_lanes.h"

#if KESTA_AVX2
namespace kesta {
namespace {

struct Avx2Lanes : LaneShape<simd::i32x8, InkRow_SSE2> {
  static V pairSums(V a, V b) {
    return simd::bitCast<V>(
        _mm256_madd_epi16(simd::bitCast<__m256i>(a), simd::bitCast<__m256i>(b)));
  }
  static V highBytes(V p) {
    return simd::bitCast<V>(_mm256_srli_epi16(simd::bitCast<__m256i>(p), 8));
  }
};

}  // namespace

void InkRow_AVX2(KESTA_ROW_ARGS_InkRow) { inkRow<Avx2Lanes>(pixels, n); }

}  // namespace kesta
#endif
