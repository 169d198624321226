// Pixel word and gray value.
//
// A pixel word is a Java int holding 0xAARRGGBB. Channel reads work on the 32-bit pattern, so a
// negative word (alpha >= 128) gives the same channels as its unsigned reading. ARGB masks
// nothing: an argument outside 0..255 spills into the neighbouring channels, by design of the
// callers that pass such values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Marks the plain C functions that the shared library exports; everything else stays hidden.
#define KESTA_EXPORT extern "C" __attribute__((visibility("default")))

namespace kesta {

inline int32_t alpha(int32_t p) { return static_cast<int32_t>(static_cast<uint32_t>(p) >> 24); }
inline int32_t red(int32_t p) { return (p >> 16) & 255; }
inline int32_t green(int32_t p) { return (p >> 8) & 255; }
inline int32_t blue(int32_t p) { return p & 255; }

inline int32_t ARGB(int32_t a, int32_t r, int32_t g, int32_t b) {
  // Shifts on unsigned patterns: bits pushed past bit 31 are dropped without undefined behaviour.
  return static_cast<int32_t>((static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
                              (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b));
}

// Gray value: (r*0.3 + g*0.59) + b*0.11 in IEEE double, rounded after every operation, then
// truncated toward zero. The grouping matters: (128,128,128) sums to 127.99999999999999 and
// gives 127. Any int is accepted (the relief passes -127..383); the result stays in int range.
inline int32_t grayValue(int32_t r, int32_t g, int32_t b) {
  double t = static_cast<double>(r) * 0.3;
  t = t + static_cast<double>(g) * 0.59;
  t = t + static_cast<double>(b) * 0.11;
  return static_cast<int32_t>(t);
}

// The gray value of a pixel word's red, green and blue.
inline int32_t grayOf(int32_t p) { return grayValue(red(p), green(p), blue(p)); }

// Row kernels shared by the filters that reduce pixels to gray values. Lanes are independent
// pixels; every lane runs the same IEEE operations as grayValue, in the same order.
namespace simd {

typedef int32_t i32x4 __attribute__((vector_size(16)));
typedef double f64x4 __attribute__((vector_size(32)));

inline i32x4 load4(const int32_t* p) {
  i32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(int32_t* p, i32x4 v) { std::memcpy(p, &v, sizeof v); }

// grayValue of four lanes: (r*0.3 + g*0.59) + b*0.11 in double, truncated. Any int channels
// whose sum stays inside int range.
inline i32x4 grayValue4(i32x4 r, i32x4 g, i32x4 b) {
  f64x4 t = __builtin_convertvector(r, f64x4) * 0.3;
  t = t + __builtin_convertvector(g, f64x4) * 0.59;
  t = t + __builtin_convertvector(b, f64x4) * 0.11;
  return __builtin_convertvector(t, i32x4);
}

inline i32x4 grayOf4(i32x4 w) { return grayValue4((w >> 16) & 255, (w >> 8) & 255, w & 255); }

}  // namespace simd

// Which exact gray kernel the row functions below run in this build, for the tests.
#if defined(__SSE2__)
inline const char* grayKernel() { return "sse2 integer quotient, double on multiples of 100"; }
#else
inline const char* grayKernel() { return "double lanes"; }
#endif

#if defined(__SSE2__)
namespace sse2 {

// Exact shortcut for the gray value of channels 0..255. With s = 30r + 59g + 11b the real sum
// is s / 100; the double sum lies within 1e-13 of it, so whenever s is not a multiple of 100 the
// truncated double is floor(s / 100). On a multiple the double may fall an ulp short of the
// integer (128, 128, 128 gives 127), so such groups take the double lanes. A test checks all
// 16.7 million colours against grayValue.

// s / 100 for 0 <= s <= 32767: (s * 41944) >> 22.
inline __m128i quotient100(__m128i s16) {
  return _mm_srli_epi16(_mm_mulhi_epu16(s16, _mm_set1_epi16(static_cast<short>(41944))), 6);
}

// Bit k set where lane k of the sixteen sums s0, s1 is a positive multiple of 100, given their
// quotients q0, q1: there (s - 1) / 100 is q - 1, elsewhere q (and for s = 0 both are 0).
inline unsigned positiveMultiples16(__m128i s0, __m128i s1, __m128i q0, __m128i q1) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i same0 = _mm_cmpeq_epi16(quotient100(_mm_subs_epu16(s0, one)), q0);
  const __m128i same1 = _mm_cmpeq_epi16(quotient100(_mm_subs_epu16(s1, one)), q1);
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(same0, same1))) & 0xFFFFu;
}

// 30r + 11b and 59g of four words, from their bytes as 16-bit pairs [b, r] and [g, a].
inline __m128i weightedSum(__m128i w) {
  const __m128i br = _mm_and_si128(w, _mm_set1_epi32(0x00FF00FF));
  const __m128i ga = _mm_srli_epi16(w, 8);
  return _mm_add_epi32(_mm_madd_epi16(br, _mm_set1_epi32((30 << 16) | 11)),
                       _mm_madd_epi16(ga, _mm_set1_epi32(59)));
}

// Words v * 0x010101 | alpha of `w` for eight 16-bit levels v (0..255).
inline void storeGrayWords(int32_t* out, __m128i levels, __m128i w0, __m128i w1) {
  const __m128i twice = _mm_or_si128(levels, _mm_slli_epi16(levels, 8));
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i o0 = _mm_or_si128(_mm_unpacklo_epi16(twice, levels), _mm_and_si128(w0, alphaMask));
  const __m128i o1 = _mm_or_si128(_mm_unpackhi_epi16(twice, levels), _mm_and_si128(w1, alphaMask));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), o0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), o1);
}

inline __m128i toM128(simd::i32x4 v) {
  __m128i m;
  std::memcpy(&m, &v, sizeof m);
  return m;
}

inline simd::i32x4 fromM128(__m128i m) {
  simd::i32x4 v;
  std::memcpy(&v, &m, sizeof v);
  return v;
}

}  // namespace sse2
#endif

// out[i] = ARGB(alpha, v, v, v), v the gray value of in[i], for i < n, and grays[i] = v when
// `grays` is not null. `in` may equal `out` (each group is read before it is written);
// otherwise the buffers must not overlap.
inline void grayWordsRow(const int32_t* in, int32_t* out, size_t n, uint16_t* grays = nullptr) {
  size_t i = 0;
#if defined(__SSE2__)
  // Flat areas repeat the same group, and white and every equal-channel gray are multiples
  // of 100: the last group that needed the double lanes is remembered.
  __m128i last[4] = {_mm_set1_epi32(-1), _mm_set1_epi32(-1), _mm_set1_epi32(-1),
                     _mm_set1_epi32(-1)};
  __m128i lastLevels[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
  const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i lowWord = _mm_set1_epi32(0x0000FFFF);
  // A group with a single lane on a multiple (the usual case in a photo) is stored as it is
  // and its pixel noted, without a branch; the notes are settled in scalar after each chunk.
  constexpr size_t kChunkGroups = 128;
  size_t notedAt[kChunkGroups];
  int32_t notedWord[kChunkGroups];
  while (i + 16 <= n) {
    const size_t groups = (n - i) / 16 < kChunkGroups ? (n - i) / 16 : kChunkGroups;
    size_t noted = 0;
    for (size_t k = 0; k < groups; ++k, i += 16) {
      __m128i w[4];
      for (int j = 0; j < 4; ++j) {
        w[j] =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4 * static_cast<size_t>(j)));
      }
      const __m128i s0 = _mm_packs_epi32(sse2::weightedSum(w[0]), sse2::weightedSum(w[1]));
      const __m128i s1 = _mm_packs_epi32(sse2::weightedSum(w[2]), sse2::weightedSum(w[3]));
      __m128i levels[2] = {sse2::quotient100(s0), sse2::quotient100(s1)};
      // One bit per pixel on a positive multiple of 100 (s = 0 is exact: black).
      const unsigned flagged = sse2::positiveMultiples16(s0, s1, levels[0], levels[1]);
      if ((flagged & (flagged - 1)) == 0) {
        // No pixel or one: note the last pixel or that one, and count the note only if real.
        const size_t at = i + static_cast<size_t>(__builtin_ctz(flagged | 0x8000u));
        notedAt[noted] = at;
        notedWord[noted] = in[at];
        noted += flagged != 0;
      } else {
        __m128i rgb[4];
        __m128i same = _mm_set1_epi32(-1);
        for (int j = 0; j < 4; ++j) {
          rgb[j] = _mm_and_si128(w[j], rgbMask);
          same = _mm_and_si128(same, _mm_cmpeq_epi32(rgb[j], last[j]));
        }
        if (_mm_movemask_epi8(same) == 0xFFFF) {
          levels[0] = lastLevels[0];
          levels[1] = lastLevels[1];
        } else {
          // A gray picture has red = green = blue everywhere (every such sum is a multiple
          // of 100); its double lanes need one conversion per pixel instead of three.
          __m128i equal = _mm_set1_epi32(-1);
          for (int j = 0; j < 4; ++j) {
            equal = _mm_and_si128(equal, _mm_cmpeq_epi32(_mm_srli_epi32(rgb[j], 8),
                                                         _mm_and_si128(rgb[j], lowWord)));
          }
          const bool gray = _mm_movemask_epi8(equal) == 0xFFFF;
          for (int j = 0; j < 2; ++j) {
            simd::i32x4 v[2];
            for (int h = 0; h < 2; ++h) {
              const simd::i32x4 p = sse2::fromM128(w[2 * j + h]);
              v[h] = gray ? simd::grayValue4(p & 255, p & 255, p & 255) : simd::grayOf4(p);
            }
            levels[j] = _mm_packs_epi32(sse2::toM128(v[0]), sse2::toM128(v[1]));
            lastLevels[j] = levels[j];
          }
          for (int j = 0; j < 4; ++j) last[j] = rgb[j];
        }
      }
      sse2::storeGrayWords(out + i, levels[0], w[0], w[1]);
      sse2::storeGrayWords(out + i + 8, levels[1], w[2], w[3]);
      if (grays != nullptr) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(grays + i), levels[0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(grays + i + 8), levels[1]);
      }
    }
    for (size_t k = 0; k < noted; ++k) {
      const int32_t p = notedWord[k];
      const int32_t v = grayOf(p);
      out[notedAt[k]] = ARGB(alpha(p), v, v, v);
      if (grays != nullptr) grays[notedAt[k]] = static_cast<uint16_t>(v);
    }
  }
#else
  for (; i + 4 <= n; i += 4) {
    const simd::i32x4 w = simd::load4(in + i);
    const simd::i32x4 v = simd::grayOf4(w);
    simd::store4(out + i, (w & static_cast<int32_t>(0xFF000000u)) | v | (v << 8) | (v << 16));
    if (grays != nullptr) {
      for (int k = 0; k < 4; ++k) grays[i + static_cast<size_t>(k)] = static_cast<uint16_t>(v[k]);
    }
  }
#endif
  for (; i < n; ++i) {
    const int32_t p = in[i];
    const int32_t v = grayOf(p);
    out[i] = ARGB(alpha(p), v, v, v);
    if (grays != nullptr) grays[i] = static_cast<uint16_t>(v);
  }
}

}  // namespace kesta
