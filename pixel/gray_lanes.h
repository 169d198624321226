// The gray rows written once over a lane set, and the lane sets' gray-word helpers that the
// relief's rows share. Everything here has internal linkage, so every file that includes it,
// whatever ISA it is built for, keeps its own copy.
//
// A lane set L (Sse2GrayLanes in pixel/gray_rows.cpp, on Sse2GrayWords below; Avx2GrayLanes in
// pixel/gray_rows_avx2.cpp, on Avx2GrayWords of pixel/gray_lanes_avx2.h) provides
//   W, kGroup, kLastBit      a register of words; pixels a group (four registers); its last flag
//   load(p)                  a register of words
//   sums(w0, w1)             s = 30r + 59g + 11b of the words of two registers, as 16-bit lanes
//   quotient100(s)           s / 100 per 16-bit lane
//   positiveMultiples(s0, s1, q0, q1)
//                            a bit per pixel of the group whose s is a positive multiple of 100
//   pixelOfBit(b)            the pixel of the group that flag bit b stands for
//   storeGrayWords(out, q, w0, w1), storeGrays(grays, q)
//                            half a group's words and gray values from its 16-bit levels
//   State, settleFrom<kGrays>(in, out, i, n, grays, state)
//                            the group at i, which has two or more multiples, and what follows
//                            it that the lane set settles its own way; returns where it stopped
//   kTail                    the row that takes the last n % kGroup pixels
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixel/gray_rows.h"
#include "pixel/pixel.h"
#include "pixel/simd.h"

namespace kesta {
namespace {

// A group with one pixel on a multiple (the usual case in a photo) is stored as it is and its
// pixel noted, without a branch; the notes are settled in scalar after each chunk of 2048
// pixels. The row is compiled once with gray values and once without, so the common call keeps
// no test.
template <typename L, bool kGrays>
void grayRow(const int32_t* in, int32_t* out, size_t n, uint16_t* grays) {
  constexpr size_t kGroup = L::kGroup, kHalf = kGroup / 2, kQuarter = kGroup / 4;
  constexpr size_t kChunkGroups = 2048 / kGroup;
  size_t notedAt[kChunkGroups];
  int32_t notedWord[kChunkGroups];
  typename L::State state;
  size_t i = 0;
  while (i + kGroup <= n) {
    const size_t groups = (n - i) / kGroup < kChunkGroups ? (n - i) / kGroup : kChunkGroups;
    size_t noted = 0;
    const size_t start = i;
    size_t k = 0;
    for (; k < groups; ++k) {
      const size_t g = start + kGroup * k;
      typename L::W w[4];
      for (size_t j = 0; j < 4; ++j) w[j] = L::load(in + g + kQuarter * j);
      const typename L::W s0 = L::sums(w[0], w[1]), s1 = L::sums(w[2], w[3]);
      const typename L::W level0 = L::quotient100(s0), level1 = L::quotient100(s1);
      // One bit per pixel on a positive multiple of 100 (s = 0 is exact: black).
      const unsigned flagged = L::positiveMultiples(s0, s1, level0, level1);
      if ((flagged & (flagged - 1)) != 0) break;
      // No pixel or one: note the last pixel or that one, and count the note only if real.
      const size_t at =
          g + L::pixelOfBit(static_cast<unsigned>(__builtin_ctz(flagged | L::kLastBit)));
      notedAt[noted] = at;
      notedWord[noted] = in[at];
      noted += flagged != 0;
      L::storeGrayWords(out + g, level0, w[0], w[1]);
      L::storeGrayWords(out + g + kHalf, level1, w[2], w[3]);
      if (kGrays) {
        L::storeGrays(grays + g, level0);
        L::storeGrays(grays + g + kHalf, level1);
      }
    }
    i = start + kGroup * k;
    // The loop stopped early at a group with two or more multiples.
    const bool multiples = k < groups;
    for (size_t m = 0; m < noted; ++m) {
      const int32_t p = notedWord[m];
      const int32_t v = grayOf(p);
      out[notedAt[m]] = ARGB(alpha(p), v, v, v);
      if (kGrays) grays[notedAt[m]] = static_cast<uint16_t>(v);
    }
    if (multiples) i = L::template settleFrom<kGrays>(in, out, i, n, grays, state);
  }
  L::kTail(in + i, out + i, n - i, kGrays ? grays + i : nullptr);
}

template <typename L>
void grayRowOf(const int32_t* in, int32_t* out, size_t n, uint16_t* grays) {
  if (grays != nullptr) {
    grayRow<L, true>(in, out, n, grays);
  } else {
    grayRow<L, false>(in, out, n, nullptr);
  }
}

#if KESTA_SSE2
// The gray-word helpers of SSE2, sixteen pixels a group.
struct Sse2GrayWords {
  using W = __m128i;
  static constexpr size_t kGroup = 16;
  static constexpr unsigned kLastBit = 1u << 15;

  static W load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

  // s / 100 for 0 <= s <= 32767: (s * 41944) >> 22.
  static __m128i quotient100(__m128i s16) {
    return _mm_srli_epi16(_mm_mulhi_epu16(s16, _mm_set1_epi16(static_cast<short>(41944))), 6);
  }

  // Bit k set where lane k of the sixteen sums s0, s1 is a positive multiple of 100, given their
  // quotients q0, q1: there (s - 1) / 100 is q - 1, elsewhere q (and for s = 0 both are 0).
  static unsigned positiveMultiples(__m128i s0, __m128i s1, __m128i q0, __m128i q1) {
    const __m128i one = _mm_set1_epi16(1);
    const __m128i same0 = _mm_cmpeq_epi16(quotient100(_mm_subs_epu16(s0, one)), q0);
    const __m128i same1 = _mm_cmpeq_epi16(quotient100(_mm_subs_epu16(s1, one)), q1);
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(same0, same1))) & 0xFFFFu;
  }

  static size_t pixelOfBit(unsigned b) { return b; }

  // kEqualGrays levels of eight 16-bit lanes 0..255. SSE2 has no byte shuffle, so the lanes go
  // through the table one by one (an extract, and an insert that reads the table).
  static __m128i equalLevels(__m128i v) {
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
  static bool equalChannels16(const __m128i w[4]) {
    __m128i d = _mm_setzero_si128();
    for (int j = 0; j < 4; ++j) {
      d = _mm_or_si128(d, _mm_xor_si128(w[j], _mm_srli_epi32(w[j], 8)));
    }
    d = _mm_and_si128(d, _mm_set1_epi32(0x0000FFFF));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(d, _mm_setzero_si128())) == 0xFFFF;
  }

  // 30r + 11b and 59g of four words, from their bytes as 16-bit pairs [b, r] and [g, a].
  static __m128i weightedSum(__m128i w) {
    const __m128i br = _mm_and_si128(w, _mm_set1_epi32(0x00FF00FF));
    const __m128i ga = _mm_srli_epi16(w, 8);
    return _mm_add_epi32(_mm_madd_epi16(br, _mm_set1_epi32((30 << 16) | 11)),
                         _mm_madd_epi16(ga, _mm_set1_epi32(59)));
  }

  static W sums(W w0, W w1) { return _mm_packs_epi32(weightedSum(w0), weightedSum(w1)); }

  // Words v * 0x010101 | alpha of `w` for eight 16-bit levels v (0..255).
  static void storeGrayWords(int32_t* out, __m128i levels, __m128i w0, __m128i w1) {
    const __m128i twice = _mm_or_si128(levels, _mm_slli_epi16(levels, 8));
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i o0 =
        _mm_or_si128(_mm_unpacklo_epi16(twice, levels), _mm_and_si128(w0, alphaMask));
    const __m128i o1 =
        _mm_or_si128(_mm_unpackhi_epi16(twice, levels), _mm_and_si128(w1, alphaMask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), o0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), o1);
  }

  static void storeGrays(uint16_t* grays, W levels) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(grays), levels);
  }
};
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


}  // namespace
}  // namespace kesta
