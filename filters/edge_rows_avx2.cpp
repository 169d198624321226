// The edge row's lane set on 256-bit AVX2 vectors (filters/edge_lanes.h); built with -mavx2
// (no FMA) on x86-64 and run only where the processor has AVX2.
#include <immintrin.h>

#include "filters/edge_lanes.h"

#if KESTA_AVX2
namespace kesta {
namespace {

struct Avx2Lanes : LaneShape<simd::i16x16, EdgeRow_SSE2> {
  static V abs(V x) { return simd::bitCast<V>(_mm256_abs_epi16(simd::bitCast<__m256i>(x))); }
  static V min(V a, V b) {
    return simd::bitCast<V>(
        _mm256_min_epi16(simd::bitCast<__m256i>(a), simd::bitCast<__m256i>(b)));
  }
  // The unpacks work within 128-bit halves: with the quarters of e ordered 0, 2, 1, 3 the low
  // unpack gives outputs 0-7, the high one 8-15, each word [e | e << 8, e].
  static void storeStrokeWords(int32_t* out, V levels) {
    const __m256i e = _mm256_permute4x64_epi64(simd::bitCast<__m256i>(levels), 0xD8);
    const __m256i twice = _mm256_or_si256(e, _mm256_slli_epi16(e, 8));
    __m256i* o = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(o, _mm256_unpacklo_epi16(twice, e));
    _mm256_storeu_si256(o + 1, _mm256_unpackhi_epi16(twice, e));
  }
};

}  // namespace

void EdgeRow_AVX2(KESTA_ROW_ARGS_EdgeRow) { edgeRow<Avx2Lanes>(up, mid, down, out, n, flip); }

}  // namespace kesta
#endif
