#include "filters/edge_rows.h"

#include "filters/edge_lanes.h"
#include "pixel/simd.h"

namespace kesta {

void EdgeRow_C(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out,
               size_t n, int32_t flip) {
  for (size_t k = 0; k < n; ++k) {
    const int32_t v =
        (down[k] + 2 * down[k + 1] + down[k + 2]) - (up[k] + 2 * up[k + 1] + up[k + 2]);
    const int32_t h = (up[k] + 2 * mid[k] + down[k]) - (up[k + 2] + 2 * mid[k + 2] + down[k + 2]);
    int32_t edge = (h < 0 ? -h : h) + (v < 0 ? -v : v);
    edge = edge > 255 ? 255 : edge;
    out[k] = strokeWord(edge ^ flip);
  }
}

namespace {

using simd::i16x8;

// Words e * 0x010101 of eight levels e, widened and multiplied in vector types.
struct VecLanes : LaneShape<i16x8, EdgeRow_C>, VectorEdgeOps<i16x8> {
  static void storeStrokeWords(int32_t* out, V e) {
    const simd::u32x4 lo =
        __builtin_convertvector(__builtin_shufflevector(e, e, 0, 1, 2, 3), simd::u32x4);
    const simd::u32x4 hi =
        __builtin_convertvector(__builtin_shufflevector(e, e, 4, 5, 6, 7), simd::u32x4);
    simd::store(out, lo * 0x010101u);
    simd::store(out + 4, hi * 0x010101u);
  }
};

#if KESTA_NEON
// NEON stores the bytes (e, e, e, 0) interleaved in one structure store, which vector types
// cannot spell; widening and multiplying takes six instructions instead of two.
struct NeonLanes : VecLanes {
  static void storeStrokeWords(int32_t* out, V e) {
    const uint8x8_t b = vmovn_u16(simd::bitCast<uint16x8_t>(e));
    const uint8x8x4_t o = {{b, b, b, vdup_n_u8(0)}};
    vst4_u8(reinterpret_cast<uint8_t*>(out), o);
  }
};
#endif

#if KESTA_SSE2
// SSE2 has 16-bit max and min; the words are [e | e << 8, e] pairs of 16-bit lanes.
struct Sse2Lanes : LaneShape<i16x8, EdgeRow_C> {
  static V abs(V x) {
    const __m128i v = simd::bitCast<__m128i>(x);
    return simd::bitCast<V>(_mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)));
  }
  static V min(V a, V b) {
    return simd::bitCast<V>(_mm_min_epi16(simd::bitCast<__m128i>(a), simd::bitCast<__m128i>(b)));
  }
  static void storeStrokeWords(int32_t* out, V levels) {
    const __m128i e = simd::bitCast<__m128i>(levels);
    const __m128i twice = _mm_or_si128(e, _mm_slli_epi16(e, 8));
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(twice, e));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(twice, e));
  }
};
#endif

}  // namespace

void EdgeRow_Vec(KESTA_ROW_ARGS_EdgeRow) { edgeRow<VecLanes>(up, mid, down, out, n, flip); }

#if KESTA_NEON
void EdgeRow_NEON(KESTA_ROW_ARGS_EdgeRow) { edgeRow<NeonLanes>(up, mid, down, out, n, flip); }
#endif

#if KESTA_SSE2
void EdgeRow_SSE2(KESTA_ROW_ARGS_EdgeRow) { edgeRow<Sse2Lanes>(up, mid, down, out, n, flip); }
#endif

}  // namespace kesta
