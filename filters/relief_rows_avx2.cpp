// The relief row on 256-bit AVX2 lanes; built with -mavx2 (no FMA) on x86-64 and run only where
// the processor has AVX2. The arithmetic is the SSE2 row's (filters/relief_rows.cpp) on
// thirty-two pixels a group. Where the SSE2 row settles equal differences through the table one
// lane at a time, this one looks up the lowered levels of kEqualGrays sixteen lanes at once with
// byte shuffles, so a flat area costs no more than a photo (filters/relief_lanes.h says why the
// two rows stay apart). Everything here has internal linkage.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "filters/relief_lanes.h"
#include "filters/relief_rows.h"
#include "pixel/gray_lanes_avx2.h"

#if KESTA_AVX2
namespace kesta {
namespace {

// kEqualGrays.lowerBits in both 128-bit halves (byte shuffles stay within a half), and the bit
// of each byte.
struct LowerBits {
  __m256i low, high, bit;
  LowerBits()
      : low(_mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kEqualGrays.lowerBits)))),
        high(_mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kEqualGrays.lowerBits + 16)))),
        bit(_mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4,
                             8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128)) {}

  // All ones in the 16-bit lanes q (0..255) whose level kEqualGrays[q] is q - 1.
  __m256i of(__m256i q) const {
    const __m256i at = _mm256_srli_epi16(q, 3);  // byte index 0..31, high byte 0
    // Bit 4 of the index to the top of its byte picks the second sixteen bytes.
    const __m256i byte = _mm256_blendv_epi8(_mm256_shuffle_epi8(low, at),
                                            _mm256_shuffle_epi8(high, at),
                                            _mm256_slli_epi16(at, 3));
    const __m256i b = _mm256_shuffle_epi8(bit, _mm256_and_si256(q, _mm256_set1_epi16(7)));
    const __m256i hit = _mm256_and_si256(_mm256_and_si256(byte, b), _mm256_set1_epi16(0xFF));
    return _mm256_xor_si256(_mm256_cmpeq_epi16(hit, _mm256_setzero_si256()),
                            _mm256_set1_epi32(-1));
  }
};

// A group whose flags have two or more bits: stored with its vector levels, then those pixels
// again in scalar from their entry words, saved before the store (out may be cur).
__attribute__((noinline)) void settleGroup(const int32_t* cur, const int32_t* ref, int32_t* out,
                                           __m256i level0, __m256i level1, unsigned flagged) {
  int32_t saved[32];
  __m256i c[4];
  for (int j = 0; j < 4; ++j) {
    c[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + 8 * j));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(saved + 8 * j), c[j]);
  }
  Avx2GrayWords::storeGrayWords(out, level0, c[0], c[1]);
  Avx2GrayWords::storeGrayWords(out + 16, level1, c[2], c[3]);
  for (; flagged != 0; flagged &= flagged - 1) {
    const size_t at = Avx2GrayWords::pixelOfBit(static_cast<unsigned>(__builtin_ctz(flagged)));
    out[at] = reliefWord(saved[at], ref[at]);
  }
}

}  // namespace

void ReliefRow_AVX2(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n) {
  const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i lowWord = _mm256_set1_epi32(0x0000FFFF);
  const __m256i offset = _mm256_set1_epi32(kSumOffset);
  const __m256i brWeights = _mm256_set1_epi32((30 << 16) | 11);
  const __m256i gWeight = _mm256_set1_epi32(59);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set1_epi16(kTopSum);
  const __m256i one = _mm256_set1_epi16(1);
  const LowerBits lower;
  // As in the gray row: a group with one pixel that needs the double sum is stored as it is and
  // its pixel noted, settled in scalar after each chunk; a group with more is settled at once.
  constexpr size_t kChunkGroups = 64;
  size_t notedAt[kChunkGroups];
  int32_t notedCur[kChunkGroups];
  size_t i = 0;
  while (i + 32 <= n) {
    const size_t groups = (n - i) / 32 < kChunkGroups ? (n - i) / 32 : kChunkGroups;
    size_t noted = 0;
    for (size_t k = 0; k < groups; ++k, i += 32) {
      __m256i c[4], sums[4], equal[4];
      for (int j = 0; j < 4; ++j) {
        c[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i + 8 * j));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ref + i + 8 * j));
        // 16-bit differences [blue, red] and [green, alpha], within -255..255.
        const __m256i br =
            _mm256_sub_epi16(_mm256_and_si256(c[j], lowBytes), _mm256_and_si256(r, lowBytes));
        const __m256i g = _mm256_sub_epi16(_mm256_srli_epi16(c[j], 8), _mm256_srli_epi16(r, 8));
        sums[j] = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, brWeights), offset),
                                   _mm256_madd_epi16(g, gWeight));
        // Equal differences where blue ^ red and blue ^ green are 0.
        const __m256i unequal =
            _mm256_or_si256(_mm256_xor_si256(br, _mm256_srli_epi32(br, 16)),
                            _mm256_xor_si256(br, g));
        equal[j] = _mm256_cmpeq_epi32(_mm256_and_si256(unequal, lowWord), zero);
      }
      const __m256i s0 =
          _mm256_min_epi16(_mm256_max_epi16(_mm256_packs_epi32(sums[0], sums[1]), zero), top);
      const __m256i s1 =
          _mm256_min_epi16(_mm256_max_epi16(_mm256_packs_epi32(sums[2], sums[3]), zero), top);
      const __m256i q0 = Avx2GrayWords::quotient100(s0), q1 = Avx2GrayWords::quotient100(s1);
      const __m256i equal0 = _mm256_packs_epi32(equal[0], equal[1]);
      const __m256i equal1 = _mm256_packs_epi32(equal[2], equal[3]);
      // Equal differences: kEqualGrays of the clamped quotient, q or q - 1.
      const __m256i level0 = _mm256_add_epi16(q0, _mm256_and_si256(equal0, lower.of(q0)));
      const __m256i level1 = _mm256_add_epi16(q1, _mm256_and_si256(equal1, lower.of(q1)));
      // The rest on a positive multiple of 100 take the double sum: there (s - 1) / 100 is q - 1.
      const __m256i settled0 = _mm256_or_si256(
          equal0, _mm256_cmpeq_epi16(Avx2GrayWords::quotient100(_mm256_subs_epu16(s0, one)), q0));
      const __m256i settled1 = _mm256_or_si256(
          equal1, _mm256_cmpeq_epi16(Avx2GrayWords::quotient100(_mm256_subs_epu16(s1, one)), q1));
      const unsigned flagged =
          ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(settled0, settled1)));
      if (__builtin_expect((flagged & (flagged - 1)) != 0, 0)) {
        settleGroup(cur + i, ref + i, out + i, level0, level1, flagged);
        continue;
      }
      // No pixel or one: note the last pixel (bit 31) or that one, counted only if real.
      const size_t at = i + Avx2GrayWords::pixelOfBit(static_cast<unsigned>(__builtin_ctz(flagged | 0x80000000u)));
      notedAt[noted] = at;
      notedCur[noted] = cur[at];
      noted += flagged != 0;
      Avx2GrayWords::storeGrayWords(out + i, level0, c[0], c[1]);
      Avx2GrayWords::storeGrayWords(out + i + 16, level1, c[2], c[3]);
    }
    for (size_t m = 0; m < noted; ++m) out[notedAt[m]] = reliefWord(notedCur[m], ref[notedAt[m]]);
  }
  ReliefRow_SSE2(cur + i, ref + i, out + i, n - i);
}

}  // namespace kesta
#endif
