#include "filters/edge_rows.h"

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
using simd::load;

// Words e * 0x010101 of eight levels e (0..255), widened and multiplied in vector types.
inline void storeStrokeWordsVec(int32_t* out, i16x8 e) {
  const simd::u32x4 lo = __builtin_convertvector(__builtin_shufflevector(e, e, 0, 1, 2, 3),
                                                 simd::u32x4);
  const simd::u32x4 hi = __builtin_convertvector(__builtin_shufflevector(e, e, 4, 5, 6, 7),
                                                 simd::u32x4);
  simd::store(out, lo * 0x010101u);
  simd::store(out + 4, hi * 0x010101u);
}

#if KESTA_NEON
// NEON stores the bytes (e, e, e, 0) interleaved in one structure store, which vector types
// cannot spell; widening and multiplying takes six instructions instead of two.
inline void storeStrokeWordsNeon(int32_t* out, i16x8 e) {
  const uint8x8_t b = vmovn_u16(simd::bitCast<uint16x8_t>(e));
  const uint8x8x4_t o = {{b, b, b, vdup_n_u8(0)}};
  vst4_u8(reinterpret_cast<uint8_t*>(out), o);
}
#endif

// Eight outputs a step in 16-bit lanes: |h| + |v| is at most 2040 before the cap. The last
// n % 8 take the plain row; no load reaches past element n + 1 of a row.
template <void (*kStore)(int32_t*, i16x8)>
inline void edgeRowLanes(const uint16_t* up, const uint16_t* mid, const uint16_t* down,
                         int32_t* out, size_t n, int32_t flip) {
  size_t k = 0;
  const i16x8 zero = {};
  const i16x8 cap = zero + 255;
  const i16x8 flipLanes = zero + static_cast<int16_t>(flip);
  for (; k + 8 <= n; k += 8) {
    const i16x8 ul = load<i16x8>(up + k), uc = load<i16x8>(up + k + 1);
    const i16x8 ur = load<i16x8>(up + k + 2);
    const i16x8 ml = load<i16x8>(mid + k), mr = load<i16x8>(mid + k + 2);
    const i16x8 dl = load<i16x8>(down + k), dc = load<i16x8>(down + k + 1);
    const i16x8 dr = load<i16x8>(down + k + 2);
    const i16x8 v = (dl - ul) + (dr - ur) + ((dc - uc) << 1);
    const i16x8 h = (ul + dl + (ml << 1)) - (ur + dr + (mr << 1));
    // Masks are -1 or 0: |x| = (x ^ m) - m with m = x < 0.
    const i16x8 mv = v < zero, mh = h < zero;
    const i16x8 sum = ((v ^ mv) - mv) + ((h ^ mh) - mh);
    const i16x8 over = sum > cap;
    const i16x8 e = ((sum & ~over) | (cap & over)) ^ flipLanes;
    kStore(out + k, e);
  }
  EdgeRow_C(up + k, mid + k, down + k, out + k, n - k, flip);
}

}  // namespace

void EdgeRow_Vec(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out,
                 size_t n, int32_t flip) {
  edgeRowLanes<storeStrokeWordsVec>(up, mid, down, out, n, flip);
}

#if KESTA_NEON
void EdgeRow_NEON(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out,
                  size_t n, int32_t flip) {
  edgeRowLanes<storeStrokeWordsNeon>(up, mid, down, out, n, flip);
}
#endif

#if KESTA_SSE2
void EdgeRow_SSE2(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out,
                  size_t n, int32_t flip) {
  size_t k = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i cap = _mm_set1_epi16(255);
  const __m128i flipLanes = _mm_set1_epi16(static_cast<short>(flip));
  auto load = [](const uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  for (; k + 8 <= n; k += 8) {
    const __m128i ul = load(up + k), uc = load(up + k + 1), ur = load(up + k + 2);
    const __m128i ml = load(mid + k), mr = load(mid + k + 2);
    const __m128i dl = load(down + k), dc = load(down + k + 1), dr = load(down + k + 2);
    // v = row below - row above, h = left column - right column, weights 1, 2, 1; |h| + |v| is
    // at most 2040 before the cap.
    const __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(dl, ul), _mm_sub_epi16(dr, ur)),
                                    _mm_slli_epi16(_mm_sub_epi16(dc, uc), 1));
    const __m128i h = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(ul, dl), _mm_slli_epi16(ml, 1)),
                                    _mm_add_epi16(_mm_add_epi16(ur, dr), _mm_slli_epi16(mr, 1)));
    const __m128i absV = _mm_max_epi16(v, _mm_sub_epi16(zero, v));
    const __m128i absH = _mm_max_epi16(h, _mm_sub_epi16(zero, h));
    // 255 - e is e ^ 255 for e in 0..255.
    const __m128i e = _mm_xor_si128(_mm_min_epi16(_mm_add_epi16(absV, absH), cap), flipLanes);
    // Words e * 0x010101: [e | e << 8, e] pairs of 16-bit lanes.
    const __m128i twice = _mm_or_si128(e, _mm_slli_epi16(e, 8));
    __m128i* o = reinterpret_cast<__m128i*>(out + k);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(twice, e));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(twice, e));
  }
  EdgeRow_C(up + k, mid + k, down + k, out + k, n - k, flip);
}
#endif

}  // namespace kesta
