#include "raster/pack_rows.h"

#include <cstring>

namespace kesta {

// Not inlined into the vector rows: Clang specialises an inlined tail loop with so many
// pointers that the vector loop beside it doubles in length.
__attribute__((noinline)) void PackRow_C(const int8_t* dots, size_t groups, int8_t* packed) {
  for (size_t g = 0; g < groups; ++g) {
    // Eight dots as one little-endian word: 0x80 in every byte that equals 1 (exact, no
    // borrow between bytes), then a multiply gathers byte i's bit into bit 7 - i of the top
    // byte; the products of different bytes land on distinct bits, so nothing carries.
    uint64_t x;
    std::memcpy(&x, dots + g * 8, sizeof x);
    const uint64_t t = x ^ 0x0101010101010101u;
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    const uint64_t zero = ~(((t & low7) + low7) | t | low7);
    packed[g] = static_cast<int8_t>(((zero >> 7) * 0x8040201008040201u) >> 56);
  }
}

// The SSE2 and NEON rows are two algorithms, not one lane set at two widths: SSE2 sums each
// group's weighted bits with psadbw, NEON with pairwise adds, which SSE2 lacks.
#if KESTA_SSE2
// Thirty-two dots at a time: the bytes equal to 1 keep their bit's weight (0x80 for the first
// dot of a group down to 0x01), the others become 0, and psadbw adds each group of eight into
// its byte (distinct bits: no sum carries). The four sums, one in each quadword of two
// registers, are gathered into one word. The last groups % 4 groups take the plain row.
void PackRow_SSE2(const int8_t* dots, size_t groups, int8_t* packed) {
  const __m128i one = _mm_set1_epi8(1);
  const __m128i weights = _mm_set1_epi64x(0x0102040810204080);
  const __m128i zero = _mm_setzero_si128();
  const size_t blocks = groups / 4;
  const int8_t* in = dots;
  int8_t* out = packed;
  for (size_t b = 0; b < blocks; ++b, in += 32, out += 4) {
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i s01 = _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(d0, one), weights), zero);
    const __m128i s23 = _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(d1, one), weights), zero);
    // Quadwords [s0 | s2 << 16, s1 | s3 << 16], then s0 | s1 << 8 | s2 << 16 | s3 << 24.
    const __m128i pairs = _mm_or_si128(s01, _mm_slli_epi64(s23, 16));
    const __m128i word = _mm_or_si128(pairs, _mm_slli_epi64(_mm_unpackhi_epi64(pairs, pairs), 8));
    const int32_t bytes = _mm_cvtsi128_si32(word);
    std::memcpy(out, &bytes, sizeof bytes);
  }
  PackRow_C(in, groups % 4, out);
}
#endif

#if KESTA_NEON
// Groups 2k and 2k + 1 of the sixteen dots at p as four sums each: the bytes equal to 1 keep
// their bit's weight (0x80 for the first dot of a group down to 0x01), the others become 0,
// and neighbours are added in pairs.
static inline uint8x8_t fourSums(const uint8_t* p, uint8x16_t weights) {
  const uint8x16_t bits = vandq_u8(vceqq_u8(vld1q_u8(p), vdupq_n_u8(1)), weights);
  return vpadd_u8(vget_low_u8(bits), vget_high_u8(bits));
}

// Sixty-four dots at a time: two more rounds of pairwise adds sum each group of eight into its
// byte; distinct bits, so no sum carries. The last groups % 8 groups take the plain row.
void PackRow_NEON(const int8_t* dots, size_t groups, int8_t* packed) {
  static const uint8_t kWeights[16] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01,
                                       0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  const uint8x16_t weights = vld1q_u8(kWeights);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(dots);
  uint8_t* out = reinterpret_cast<uint8_t*>(packed);
  const size_t blocks = groups / 8;
  for (size_t b = 0; b < blocks; ++b, in += 64, out += 8) {
    // Groups 0..3 and 4..7 as two sums each, then as one.
    const uint8x8_t low = vpadd_u8(fourSums(in, weights), fourSums(in + 16, weights));
    const uint8x8_t high = vpadd_u8(fourSums(in + 32, weights), fourSums(in + 48, weights));
    vst1_u8(out, vpadd_u8(low, high));
  }
  PackRow_C(dots + blocks * 64, groups % 8, packed + blocks * 8);
}
#endif

}  // namespace kesta
