// The gray row on 256-bit AVX2 lanes; built with -mavx2 (no FMA) on x86-64 and run only where
// the processor has AVX2. The arithmetic is the SSE2 row's (pixel/gray_rows.h) on thirty-two
// words a group. Everything here has internal linkage and no inline function of a shared
// header is called, so no AVX2 copy of one can stand in for the baseline's at link time.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "pixel/gray_rows.h"
#include "pixel/gray_words_avx2.h"

#if KESTA_AVX2
namespace kesta {
namespace {

// 30r + 11b and 59g of eight words, from their bytes as 16-bit pairs [b, r] and [g, a].
inline __m256i weightedSum(__m256i w) {
  const __m256i br = _mm256_and_si256(w, _mm256_set1_epi32(0x00FF00FF));
  const __m256i ga = _mm256_srli_epi16(w, 8);
  return _mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32((30 << 16) | 11)),
                          _mm256_madd_epi16(ga, _mm256_set1_epi32(59)));
}

// The sixteen levels of w0, w1 in pixel order, as gray values.
inline void storeGrays(uint16_t* grays, __m256i levels) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(grays), _mm256_permute4x64_epi64(levels, 0xD8));
}

// The literal gray value (pixel/pixel.h), here again so this file calls no shared inline code.
inline int32_t literalGray(int32_t p) {
  double t = static_cast<double>((p >> 16) & 255) * 0.3;
  t = t + static_cast<double>((p >> 8) & 255) * 0.59;
  t = t + static_cast<double>(p & 255) * 0.11;
  return static_cast<int32_t>(t);
}

inline int32_t grayWord(int32_t p, int32_t v) {
  return static_cast<int32_t>((static_cast<uint32_t>(p) & 0xFF000000u) |
                              static_cast<uint32_t>(v) * 0x010101u);
}

// True when all thirty-two words have red = green = blue.
inline bool equalChannels32(const __m256i w[4]) {
  __m256i d = _mm256_setzero_si256();
  for (int j = 0; j < 4; ++j) {
    d = _mm256_or_si256(d, _mm256_xor_si256(w[j], _mm256_srli_epi32(w[j], 8)));
  }
  d = _mm256_and_si256(d, _mm256_set1_epi32(0x0000FFFF));
  return _mm256_testz_si256(d, d) != 0;
}

template <bool kGrays>
void grayWordsAvx2(const int32_t* in, int32_t* out, size_t n, uint16_t* grays) {
  size_t i = 0;
  // As in the SSE2 row: a group with one pixel on a multiple is stored as it is and its pixel
  // noted, settled in scalar after each chunk. A group with more goes to the SSE2 row, which
  // settles it (and, on equal channels, the gray run after it) exactly as it would alone.
  constexpr size_t kChunkGroups = 64;
  size_t notedAt[kChunkGroups];
  int32_t notedWord[kChunkGroups];
  while (i + 32 <= n) {
    const size_t groups = (n - i) / 32 < kChunkGroups ? (n - i) / 32 : kChunkGroups;
    size_t noted = 0;
    const size_t start = i;
    size_t k = 0;
    for (; k < groups; ++k) {
      const size_t g = start + 32 * k;
      __m256i w[4];
      for (int j = 0; j < 4; ++j) {
        w[j] = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(in + g + 8 * static_cast<size_t>(j)));
      }
      const __m256i s0 = _mm256_packs_epi32(weightedSum(w[0]), weightedSum(w[1]));
      const __m256i s1 = _mm256_packs_epi32(weightedSum(w[2]), weightedSum(w[3]));
      const __m256i level0 = quotient100(s0), level1 = quotient100(s1);
      // One bit per pixel on a positive multiple of 100: there (s - 1) / 100 is one less.
      const __m256i one = _mm256_set1_epi16(1);
      const __m256i same0 = _mm256_cmpeq_epi16(quotient100(_mm256_subs_epu16(s0, one)), level0);
      const __m256i same1 = _mm256_cmpeq_epi16(quotient100(_mm256_subs_epu16(s1, one)), level1);
      const unsigned flagged =
          ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(same0, same1)));
      if ((flagged & (flagged - 1)) != 0) break;
      // No pixel or one: note the last pixel (bit 31) or that one, counted only if real.
      const size_t at = g + pixelOfBit(static_cast<unsigned>(__builtin_ctz(flagged | 0x80000000u)));
      notedAt[noted] = at;
      notedWord[noted] = in[at];
      noted += flagged != 0;
      storeGrayWords(out + g, level0, w[0], w[1]);
      storeGrayWords(out + g + 16, level1, w[2], w[3]);
      if (kGrays) {
        storeGrays(grays + g, level0);
        storeGrays(grays + g + 16, level1);
      }
    }
    i = start + 32 * k;
    for (size_t m = 0; m < noted; ++m) {
      const int32_t v = literalGray(notedWord[m]);
      out[notedAt[m]] = grayWord(notedWord[m], v);
      if (kGrays) grays[notedAt[m]] = static_cast<uint16_t>(v);
    }
    if (k < groups) {
      // The group at i, which the loop left unwritten. A gray picture is all multiples: the
      // SSE2 row takes the rest of the row, whose gray runs it settles sixteen at a time.
      __m256i w[4];
      for (int j = 0; j < 4; ++j) {
        w[j] = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(in + i + 8 * static_cast<size_t>(j)));
      }
      if (equalChannels32(w)) {
        GrayWordsRow_SSE2(in + i, out + i, n - i, kGrays ? grays + i : nullptr);
        return;
      }
      GrayWordsRow_SSE2(in + i, out + i, 32, kGrays ? grays + i : nullptr);
      i += 32;
    }
  }
  GrayWordsRow_SSE2(in + i, out + i, n - i, kGrays ? grays + i : nullptr);
}

}  // namespace

void GrayWordsRow_AVX2(const int32_t* in, int32_t* out, size_t n, uint16_t* grays) {
  if (grays != nullptr) {
    grayWordsAvx2<true>(in, out, n, grays);
  } else {
    grayWordsAvx2<false>(in, out, n, nullptr);
  }
}

}  // namespace kesta
#endif
