// Helpers of the AVX2 rows that make gray words (pixel/gray_rows_avx2.cpp,
// filters/relief_rows_avx2.cpp). Include it only from files built with -mavx2: everything here
// has internal linkage, so no AVX2 copy can stand in for baseline code at link time.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace kesta {
namespace {

// s / 100 for 0 <= s <= 32767: (s * 41944) >> 22.
inline __m256i quotient100(__m256i s16) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(s16, _mm256_set1_epi16(static_cast<short>(41944))),
                           6);
}

// Words v * 0x010101 | alpha of w0 and w1 for the sixteen levels of their packed sums. The
// packs interleave the 128-bit halves ([w0 0-3, w1 0-3 | w0 4-7, w1 4-7]) and the unpacks
// within halves undo it: the low unpack gives w0's words in order, the high one w1's.
inline void storeGrayWords(int32_t* out, __m256i levels, __m256i w0, __m256i w1) {
  const __m256i twice = _mm256_or_si256(levels, _mm256_slli_epi16(levels, 8));
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i o0 =
      _mm256_or_si256(_mm256_unpacklo_epi16(twice, levels), _mm256_and_si256(w0, alphaMask));
  const __m256i o1 =
      _mm256_or_si256(_mm256_unpackhi_epi16(twice, levels), _mm256_and_si256(w1, alphaMask));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), o0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), o1);
}

// The pixel of a group of thirty-two whose flag is bit b of a byte-pack mask: the packs put
// half h (b / 16) of sums s0 (words 0-15) before s1 (words 16-31), four words each.
inline size_t pixelOfBit(unsigned b) {
  const unsigned half = b >> 4, j = b & 15;
  const unsigned word = 2 * (j >> 3) + ((j & 7) >> 2);
  return 8 * word + 4 * half + (j & 3);
}

}  // namespace
}  // namespace kesta
