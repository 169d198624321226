// The gray-word helpers of AVX2, thirty-two pixels a group: the lane set of the gray row
// (pixel/gray_lanes.h) and the helpers the relief's AVX2 row shares. Include it only from files
// built with -mavx2: everything here has internal linkage, so no AVX2 copy can stand in for
// baseline code at link time.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace kesta {
namespace {

struct Avx2GrayWords {
  using W = __m256i;
  static constexpr size_t kGroup = 32;
  static constexpr unsigned kLastBit = 1u << 31;

  static W load(const int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }

  // s / 100 for 0 <= s <= 32767: (s * 41944) >> 22.
  static W quotient100(W s16) {
    return _mm256_srli_epi16(
        _mm256_mulhi_epu16(s16, _mm256_set1_epi16(static_cast<short>(41944))), 6);
  }

  // 30r + 11b and 59g of eight words, from their bytes as 16-bit pairs [b, r] and [g, a].
  static W weightedSum(W w) {
    const W br = _mm256_and_si256(w, _mm256_set1_epi32(0x00FF00FF));
    const W ga = _mm256_srli_epi16(w, 8);
    return _mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32((30 << 16) | 11)),
                            _mm256_madd_epi16(ga, _mm256_set1_epi32(59)));
  }

  static W sums(W w0, W w1) { return _mm256_packs_epi32(weightedSum(w0), weightedSum(w1)); }

  // A bit per pixel on a positive multiple of 100: there (s - 1) / 100 is one less.
  static unsigned positiveMultiples(W s0, W s1, W q0, W q1) {
    const W one = _mm256_set1_epi16(1);
    const W same0 = _mm256_cmpeq_epi16(quotient100(_mm256_subs_epu16(s0, one)), q0);
    const W same1 = _mm256_cmpeq_epi16(quotient100(_mm256_subs_epu16(s1, one)), q1);
    return ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(same0, same1)));
  }

  // The pixel of a group of thirty-two whose flag is bit b of a byte-pack mask: the packs put
  // half h (b / 16) of sums s0 (words 0-15) before s1 (words 16-31), four words each.
  static size_t pixelOfBit(unsigned b) {
    const unsigned half = b >> 4, j = b & 15;
    const unsigned word = 2 * (j >> 3) + ((j & 7) >> 2);
    return 8 * word + 4 * half + (j & 3);
  }

  // Words v * 0x010101 | alpha of w0 and w1 for the sixteen levels of their packed sums. The
  // packs interleave the 128-bit halves ([w0 0-3, w1 0-3 | w0 4-7, w1 4-7]) and the unpacks
  // within halves undo it: the low unpack gives w0's words in order, the high one w1's.
  static void storeGrayWords(int32_t* out, W levels, W w0, W w1) {
    const W twice = _mm256_or_si256(levels, _mm256_slli_epi16(levels, 8));
    const W alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const W o0 =
        _mm256_or_si256(_mm256_unpacklo_epi16(twice, levels), _mm256_and_si256(w0, alphaMask));
    const W o1 =
        _mm256_or_si256(_mm256_unpackhi_epi16(twice, levels), _mm256_and_si256(w1, alphaMask));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), o0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), o1);
  }

  // The sixteen levels of w0, w1 in pixel order, as gray values.
  static void storeGrays(uint16_t* grays, W levels) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(grays), _mm256_permute4x64_epi64(levels, 0xD8));
  }

  // True when all thirty-two words have red = green = blue.
  static bool equalChannels(const W w[4]) {
    W d = _mm256_setzero_si256();
    for (int j = 0; j < 4; ++j) {
      d = _mm256_or_si256(d, _mm256_xor_si256(w[j], _mm256_srli_epi32(w[j], 8)));
    }
    d = _mm256_and_si256(d, _mm256_set1_epi32(0x0000FFFF));
    return _mm256_testz_si256(d, d) != 0;
  }
};

}  // namespace
}  // namespace kesta
