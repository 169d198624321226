// Gray rows: the plain row and its vector rows side by side, and the exact integer shortcut
// they share with the relief.
//
// The shortcut. For channels r, g, b in 0..255 let s = 30r + 59g + 11b. The real sum
// r*0.3 + g*0.59 + b*0.11 is s / 100, and the double sum of grayValue lies within 2e-13 of it,
// also for the relief's terms -127..383 (three products and two sums below 512, each rounded
// by at most half an ulp, 2.8e-14 below 512, plus 383 times the representation errors of the
// three constants). So wherever s is not a multiple of 100, s / 100 is at least 0.01 away from
// an integer and the truncated double is the integer quotient: floor(s / 100) for s >= 0. On a
// positive multiple of 100 the double may fall an ulp short of the integer and truncate one
// lower ((128, 128, 128) sums to 127.99999999999999); s = 0 is exact.
//
// Settling a multiple. When the three channels are equal, r = g = b = v, s = 100v and the gray
// value is a function of v alone: kEqualGrays below, built at compile time from the literal
// double formula (67 of the 256 values come out as v - 1). The relief's terms are channel
// differences plus 128; where its three differences are equal its terms are equal too, and its
// clamped level is kEqualGrays of the clamped quotient (a term below 1 gives a level of at most
// 0, a term above 255 one of at least 255). Only a multiple of 100 with unequal channels (about
// one pixel in a hundred of a photo, none of a gray picture) takes the double sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixel/pixel.h"
#include "pixel/row_table.h"
#include "pixel/vector_paths.h"

namespace kesta {

// The gray value of (v, v, v) for every v, and the bits of the values where it is v - 1.
struct EqualGrays {
  uint16_t level[256];  // 16-bit, so an SSE2 lane insert reads it straight from memory
  uint8_t lowerBits[32];  // bit v % 8 of byte v / 8: level[v] == v - 1
};

constexpr EqualGrays makeEqualGrays() {
  EqualGrays t{};
  for (int v = 0; v < 256; ++v) {
    const int32_t g = grayValue(v, v, v);
    t.level[v] = static_cast<uint16_t>(g);
    if (g != v) t.lowerBits[v / 8] = static_cast<uint8_t>(t.lowerBits[v / 8] | (1 << (v % 8)));
  }
  return t;
}

inline constexpr EqualGrays kEqualGrays = makeEqualGrays();

// out[i] = ARGB(alpha, v, v, v), v the gray value of in[i], for i < n, and grays[i] = v when
// `grays` is not null. `in` may equal `out` (each group is read before it is written);
// otherwise the buffers must not overlap.
#define KESTA_ROW_ARGS_GrayWordsRow const int32_t* in, int32_t* out, size_t n, uint16_t* grays
using GrayWordsRowFn = void (*)(KESTA_ROW_ARGS_GrayWordsRow);

// The rows, plain first and widest last: a new ISA is a line here and its lane-set file.
#define KESTA_ROWS_gray(X) \
  X(GrayWordsRow, C) \
  X(GrayWordsRow, Vec) \
  X(GrayWordsRow, SSE2) \
  X(GrayWordsRow, NEON) \
  X(GrayWordsRow, AVX2)

KESTA_ROWS_gray(KESTA_DECLARE_ROW)

inline constexpr RowVariant<GrayWordsRowFn> kGrayWordsRows[] = {
    KESTA_ROWS_gray(KESTA_ROW_VARIANT)};

// The gray row of every filter that needs one: the table's chosen row.
inline void grayWordsRow(const int32_t* in, int32_t* out, size_t n, uint16_t* grays = nullptr) {
  chosenRow(kGrayWordsRows).row(in, out, n, grays);
}

#if KESTA_SSE2
namespace sse2 {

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

// kEqualGrays levels of eight 16-bit lanes 0..255. SSE2 has no byte shuffle, so the lanes go
// through the table one by one (an extract, and an insert that reads the table).
inline __m128i equalLevels(__m128i v) {
  const uint16_t* t = kEqualGrays.level;
  __m128i l = _mm_setzero_si128();
  l = _mm_insert_epi16(l, t[_mm_extract_epi16(v, 0)], 0);
  l = _mm_insert_epi16(l, t[_mm_extract_epi16(v, 1)], 1);
  l = _mm_insert_epi16(l, t[_mm_extract_epi16(v, 2)], 2);
  l = _mm_insert_epi16(l, t[_mm_extract_epi16(v, 3)], 3);
  l = _mm_insert_epi16(l, t[_mm_extract_epi16(v, 4)], 4);
  l = _mm_insert_epi16(l, t[_mm_extract_epi16(v, 5)], 5);
  l = _mm_insert_epi16(l, t[_mm_extract_epi16(v, 6)], 6);
  return _mm_insert_epi16(l, t[_mm_extract_epi16(v, 7)], 7);
}

// True when all sixteen words have red = green = blue.
inline bool equalChannels16(const __m128i w[4]) {
  __m128i d = _mm_setzero_si128();
  for (int j = 0; j < 4; ++j) d = _mm_or_si128(d, _mm_xor_si128(w[j], _mm_srli_epi32(w[j], 8)));
  d = _mm_and_si128(d, _mm_set1_epi32(0x0000FFFF));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(d, _mm_setzero_si128())) == 0xFFFF;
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

}  // namespace sse2
#endif

#if KESTA_NEON
// Integer kernels only (no NEON floating point), so armv7's flush-to-zero cannot touch them.
// Intrinsics where vector types have no spelling: structure loads and stores (vld4/vst4), the
// widening multiply-accumulate, the doubling high multiply and the table lookup.
namespace neon {

// 30r + 59g + 11b of eight pixels' bytes, at most 25500.
inline uint16x8_t weightedSum(uint8x8_t r, uint8x8_t g, uint8x8_t b) {
  uint16x8_t s = vmull_u8(r, vdup_n_u8(30));
  s = vmlal_u8(s, g, vdup_n_u8(59));
  return vmlal_u8(s, b, vdup_n_u8(11));
}

// s / 100 for 0 <= s <= 43698: (s * 5243) >> 19, as the doubling high half (s * 5243) >> 15
// shifted by 4 more.
inline uint16x8_t quotient100(uint16x8_t s) {
  const int16x8_t h = vqdmulhq_n_s16(vreinterpretq_s16_u16(s), 5243);
  return vshrq_n_u16(vreinterpretq_u16_s16(h), 4);
}

inline uint8x16_t narrow(uint16x8_t lo, uint16x8_t hi) {
  return vcombine_u8(vmovn_u16(lo), vmovn_u16(hi));
}

// 0xFF in lanes whose byte v has level[v] == v - 1 (kEqualGrays.lowerBits, 32 bytes).
struct LowerBits {
#if KESTA_NEON64
  uint8x16x2_t bytes;
  LowerBits() : bytes{{vld1q_u8(kEqualGrays.lowerBits), vld1q_u8(kEqualGrays.lowerBits + 16)}} {}
  uint8x16_t byteOf(uint8x16_t at) const { return vqtbl2q_u8(bytes, at); }
#else
  uint8x8x4_t bytes;
  LowerBits()
      : bytes{{vld1_u8(kEqualGrays.lowerBits), vld1_u8(kEqualGrays.lowerBits + 8),
               vld1_u8(kEqualGrays.lowerBits + 16), vld1_u8(kEqualGrays.lowerBits + 24)}} {}
  uint8x16_t byteOf(uint8x16_t at) const {
    return vcombine_u8(vtbl4_u8(bytes, vget_low_u8(at)), vtbl4_u8(bytes, vget_high_u8(at)));
  }
#endif
  uint8x16_t of(uint8x16_t v) const {
    const uint8x16_t bit =
        vshlq_u8(vdupq_n_u8(1), vreinterpretq_s8_u8(vandq_u8(v, vdupq_n_u8(7))));
    return vtstq_u8(byteOf(vshrq_n_u8(v, 3)), bit);
  }
};

// Levels of sixteen pixels from their sums s (two halves, 0..25599) and `equal` (0xFF where the
// three terms are equal). Lanes that still need the double sum come back in `fix`.
inline uint8x16_t settle(uint16x8_t s0, uint16x8_t s1, uint8x16_t equal, const LowerBits& lower,
                         uint8x16_t& fix) {
  const uint16x8_t q0 = quotient100(s0), q1 = quotient100(s1);
  const uint16x8_t m0 = vandq_u16(vceqq_u16(vmulq_n_u16(q0, 100), s0), vtstq_u16(s0, s0));
  const uint16x8_t m1 = vandq_u16(vceqq_u16(vmulq_n_u16(q1, 100), s1), vtstq_u16(s1, s1));
  const uint8x16_t q = narrow(q0, q1);
  fix = vbicq_u8(narrow(m0, m1), equal);
  // q + 0xFF is q - 1; the lowered values are all at least 1.
  return vaddq_u8(q, vandq_u8(lower.of(q), equal));
}

inline bool anyLane(uint8x16_t v) {
#if KESTA_NEON64
  return vmaxvq_u8(v) != 0;
#else
  const uint32x4_t w = vreinterpretq_u32_u8(v);
  const uint32x2_t o = vorr_u32(vget_low_u32(w), vget_high_u32(w));
  return (vget_lane_u32(o, 0) | vget_lane_u32(o, 1)) != 0;
#endif
}

// Four bits per lane of a 0/0xFF byte mask: lane k is bits 4k..4k+3.
inline uint64_t laneNibbles(uint8x16_t v) {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(v), 4)), 0);
}

}  // namespace neon
#endif

}  // namespace kesta
