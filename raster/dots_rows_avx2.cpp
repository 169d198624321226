// The dot row's lane set on 256-bit AVX2 vectors (raster/dots_lanes.h); built with -mavx2 (no
// FMA) on x86-64 and run only where the processor has AVX2.
#include <immintrin.h>

#include "raster/dots_lanes.h"

#if KESTA_AVX2
namespace kesta {
namespace {

struct Avx2Lanes : LaneShape<simd::i32x8, DotsRow_SSE2> {
  using B = simd::i8x32;
  // The packs work within 128-bit halves: their result holds the words' quarters in the order
  // w0 0-3, w1 0-3, w2 0-3, w3 0-3, w0 4-7, ..., which one permutation of dwords undoes.
  static B signBytes(const V w[4]) {
    const auto m = [&](size_t k) { return simd::bitCast<__m256i>(w[k]); };
    const __m256i packed = _mm256_packs_epi16(_mm256_packs_epi32(m(0), m(1)),
                                              _mm256_packs_epi32(m(2), m(3)));
    return simd::bitCast<B>(
        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  }
};

}  // namespace

void DotsRow_AVX2(KESTA_ROW_ARGS_DotsRow) { dotsRow<Avx2Lanes>(pixels, n, dots); }

}  // namespace kesta
#endif
