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

#if KESTA_SSE2
// Sixteen dots at a time: the bytes equal to 1 become 0xFF, each group of eight is reversed
// so that its first dot lands on the movemask's highest bit, and the mask's two bytes are
// the two packed bytes. An odd last group takes the plain row.
void PackRow_SSE2(const int8_t* dots, size_t groups, int8_t* packed) {
  const __m128i one = _mm_set1_epi8(1);
  size_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + g * 8));
    __m128i set = _mm_cmpeq_epi8(d, one);
    set = _mm_shufflehi_epi16(_mm_shufflelo_epi16(set, 0x1B), 0x1B);     // words reversed
    set = _mm_or_si128(_mm_slli_epi16(set, 8), _mm_srli_epi16(set, 8));  // bytes in words
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(set));
    packed[g] = static_cast<int8_t>(mask & 0xFF);
    packed[g + 1] = static_cast<int8_t>(mask >> 8);
  }
  PackRow_C(dots + g * 8, groups - g, packed + g);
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
