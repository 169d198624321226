#include "filters/relief_rows.h"

#include <cstring>

#include "filters/relief_lanes.h"
#include "pixel/gray_lanes.h"
#include "pixel/pixel.h"
#include "pixel/simd.h"

namespace kesta {
namespace {

using simd::bitCast;
using simd::i32x4;
using simd::load;
using simd::store;

// Levels of four pixels in double lanes, the same operations as reliefLevel.
inline i32x4 reliefLevels4(i32x4 c, i32x4 r) {
  i32x4 v =
      simd::grayValue4(((c >> 16) & 255) - ((r >> 16) & 255) + kTermOffset,
                       ((c >> 8) & 255) - ((r >> 8) & 255) + kTermOffset,
                       (c & 255) - (r & 255) + kTermOffset);
  v = v & ~(v < 0);
  return (v & ~(v > 255)) | ((v > 255) & 255);
}

}  // namespace

void ReliefRow_C(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = reliefWord(cur[i], ref[i]);
}

void ReliefRow_Vec(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const i32x4 c = load<i32x4>(cur + i);
    const i32x4 v = reliefLevels4(c, load<i32x4>(ref + i));
    store(out + i, (c & static_cast<int32_t>(0xFF000000u)) | v | (v << 8) | (v << 16));
  }
  ReliefRow_C(cur + i, ref + i, out + i, n - i);
}

// The vector rows: the level is trunc(s / 100) clamped, s = 30 t1 + 59 t2 + 11 t3 of the terms
// t, wherever s is not a multiple of 100 (pixel/gray_rows.h); clamping s to 0..kTopSum first
// gives the clamped level. On a positive multiple with three equal differences the level is
// kEqualGrays of the quotient; other multiples take the double sum.

#if KESTA_SSE2
namespace {

// The last group that needed the double lanes, with its terms: flat areas of a colour repeat
// the terms (128, 128, 128) group after group.
struct FlatGroup {
  __m128i br[4];
  __m128i g[4];
  __m128i levels[2];
};

// Sixteen pixels at cur, ref, out of which `flagged` (a bit per pixel) lie on a multiple of 100
// and may need the double sum; `levels` are their integer levels. True when all sixteen have
// three equal differences, where the row goes on in equalTermGroups.
// Kept out of line so that the common path needs no registers for it.
__attribute__((noinline)) bool settleGroup(const int32_t* cur, const int32_t* ref, int32_t* out,
                                           __m128i level0, __m128i level1, unsigned flagged,
                                           FlatGroup& flat) {
  __m128i c[4];
  for (int j = 0; j < 4; ++j) c[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + 4 * j));
  if ((flagged & (flagged - 1)) == 0) {
    // One pixel (a few in a hundred groups of a photo): that pixel alone in scalar, its entry
    // value read before the group is stored over it.
    const size_t at = static_cast<size_t>(__builtin_ctz(flagged));
    const int32_t word = reliefWord(cur[at], ref[at]);
    Sse2GrayWords::storeGrayWords(out, level0, c[0], c[1]);
    Sse2GrayWords::storeGrayWords(out + 8, level1, c[2], c[3]);
    out[at] = word;
    return false;
  }
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i greenOnly = _mm_set1_epi32(0x0000FFFF);
  __m128i same = _mm_set1_epi32(-1);
  __m128i unequal = _mm_setzero_si128();
  __m128i br[4], g[4];
  for (int j = 0; j < 4; ++j) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + 4 * j));
    br[j] = _mm_sub_epi16(_mm_and_si128(c[j], lowBytes), _mm_and_si128(r, lowBytes));
    g[j] = _mm_and_si128(_mm_sub_epi16(_mm_srli_epi16(c[j], 8), _mm_srli_epi16(r, 8)), greenOnly);
    same = _mm_and_si128(same, _mm_and_si128(_mm_cmpeq_epi16(br[j], flat.br[j]),
                                             _mm_cmpeq_epi16(g[j], flat.g[j])));
    // Differences [blue, red] and [green, 0]: equal where blue ^ red and blue ^ green are 0.
    unequal = _mm_or_si128(unequal, _mm_or_si128(_mm_xor_si128(br[j], _mm_srli_epi32(br[j], 16)),
                                                 _mm_xor_si128(br[j], g[j])));
  }
  unequal = _mm_and_si128(unequal, greenOnly);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(unequal, _mm_setzero_si128())) == 0xFFFF) {
    Sse2GrayWords::storeGrayWords(out, Sse2GrayWords::equalLevels(level0), c[0], c[1]);
    Sse2GrayWords::storeGrayWords(out + 8, Sse2GrayWords::equalLevels(level1), c[2], c[3]);
    return true;
  }
  if (_mm_movemask_epi8(same) != 0xFFFF) {
    for (int j = 0; j < 2; ++j) {
      const int32_t* c0 = cur + 8 * j;
      const int32_t* r0 = ref + 8 * j;
      flat.levels[j] =
          _mm_packs_epi32(bitCast<__m128i>(reliefLevels4(load<i32x4>(c0), load<i32x4>(r0))),
                          bitCast<__m128i>(reliefLevels4(load<i32x4>(c0 + 4), load<i32x4>(r0 + 4))));
    }
    for (int j = 0; j < 4; ++j) {
      flat.br[j] = br[j];
      flat.g[j] = g[j];
    }
  }
  Sse2GrayWords::storeGrayWords(out, flat.levels[0], c[0], c[1]);
  Sse2GrayWords::storeGrayWords(out + 8, flat.levels[1], c[2], c[3]);
  return false;
}

// Of the next `groups` groups of sixteen pixels, those whose three terms are equal (a gray
// picture, the flat areas and the paper of a scanned page), up to the first that has a pixel
// with unequal ones; returns how many it took. The terms come clamped to 0..255 from one
// signed saturating byte subtraction: (c ^ 0x80) - (r ^ 0x80) is the difference clamped to
// -128..127. Three equal clamped terms T give the level kEqualGrays[T]: for T in 1..254 the
// terms are exact, T = 255 means all three are at least 255 (level 255), T = 0 all at most 0.
__attribute__((noinline)) size_t equalTermGroups(const int32_t* cur, const int32_t* ref,
                                                 int32_t* out, size_t groups) {
  const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i lowWord = _mm_set1_epi32(0x0000FFFF);
  const __m128i lowByte = _mm_set1_epi32(0x000000FF);
  const __m128i signLanes = _mm_set1_epi16(0x80);
  const __m128i zero = _mm_setzero_si128();
  size_t done = 0;
  for (; done < groups; ++done, cur += 16, ref += 16, out += 16) {
    __m128i c[4], t[4];
    __m128i unequal = zero;
    for (int j = 0; j < 4; ++j) {
      c[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + 4 * j));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + 4 * j));
      t[j] = _mm_subs_epi8(_mm_xor_si128(c[j], sign), _mm_xor_si128(r, sign));  // term ^ 0x80
      unequal = _mm_or_si128(unequal, _mm_xor_si128(t[j], _mm_srli_epi32(t[j], 8)));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(unequal, lowWord), zero)) != 0xFFFF) break;
    const __m128i t0 = _mm_packs_epi32(_mm_and_si128(t[0], lowByte), _mm_and_si128(t[1], lowByte));
    const __m128i t1 = _mm_packs_epi32(_mm_and_si128(t[2], lowByte), _mm_and_si128(t[3], lowByte));
    Sse2GrayWords::storeGrayWords(out, Sse2GrayWords::equalLevels(_mm_xor_si128(t0, signLanes)), c[0], c[1]);
    Sse2GrayWords::storeGrayWords(out + 8, Sse2GrayWords::equalLevels(_mm_xor_si128(t1, signLanes)), c[2], c[3]);
  }
  return done;
}

}  // namespace

void ReliefRow_SSE2(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n) {
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i offset = _mm_set1_epi32(kSumOffset);
  const __m128i brWeights = _mm_set1_epi32((30 << 16) | 11);
  const __m128i gWeight = _mm_set1_epi32(59);
  FlatGroup flat;
  for (int j = 0; j < 4; ++j) flat.br[j] = flat.g[j] = _mm_set1_epi16(-1);
  flat.levels[0] = flat.levels[1] = _mm_setzero_si128();
  // Pointers step by a group; the gray run moves them on by the groups it took.
  const int32_t* c0 = cur;
  const int32_t* r0 = ref;
  int32_t* o0 = out;
  for (size_t left = n / 16; left > 0; --left, c0 += 16, r0 += 16, o0 += 16) {
    __m128i c[4], sums[4];
    for (int j = 0; j < 4; ++j) {
      c[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c0 + 4 * j));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 4 * j));
      // 16-bit channel differences [blue, red] and [green, alpha], all within -255..255;
      // the offsets come in once as kSumOffset.
      const __m128i br = _mm_sub_epi16(_mm_and_si128(c[j], lowBytes), _mm_and_si128(r, lowBytes));
      const __m128i g = _mm_sub_epi16(_mm_srli_epi16(c[j], 8), _mm_srli_epi16(r, 8));
      sums[j] = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(br, brWeights), offset),
                              _mm_madd_epi16(g, gWeight));
    }
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(kTopSum);
    const __m128i s0 = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(sums[0], sums[1]), zero), top);
    const __m128i s1 = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(sums[2], sums[3]), zero), top);
    const __m128i level0 = Sse2GrayWords::quotient100(s0), level1 = Sse2GrayWords::quotient100(s1);
    const unsigned flagged = Sse2GrayWords::positiveMultiples(s0, s1, level0, level1);
    if (__builtin_expect(flagged != 0, 0)) {
      if (settleGroup(c0, r0, o0, level0, level1, flagged, flat)) {
        // Equal differences throughout: on in equalTermGroups from the next group.
        const size_t more = equalTermGroups(c0 + 16, r0 + 16, o0 + 16, left - 1);
        left -= more;
        c0 += 16 * more;
        r0 += 16 * more;
        o0 += 16 * more;
      }
      continue;
    }
    Sse2GrayWords::storeGrayWords(o0, level0, c[0], c[1]);
    Sse2GrayWords::storeGrayWords(o0 + 8, level1, c[2], c[3]);
  }
  const size_t i = n / 16 * 16;
  ReliefRow_C(cur + i, ref + i, out + i, n - i);
}
#endif

#if KESTA_NEON
namespace {

// The lanes of `fix` of sixteen pixels, already stored with their integer levels, in scalar
// from the entry words `saved` of cur.
__attribute__((noinline)) void settleLanes(const int32_t* saved, const int32_t* ref,
                                           int32_t* out, uint8x16_t fix) {
  for (uint64_t lanes = neon::laneNibbles(fix); lanes != 0;) {
    const int k = __builtin_ctzll(lanes) / 4;
    lanes &= ~(uint64_t{0xF} << (4 * k));
    out[k] = reliefWord(saved[k], ref[k]);
  }
}

// s of eight pixels' negated differences d = ref - cur, clamped to 0..kTopSum. The weighted sum
// of three channel differences lies within -kSpan..kSpan, so the true s lies in
// kSumOffset - kSpan .. kSumOffset + kSpan; biased by kSpan - kSumOffset more it is 0..2 kSpan
// (51000), so 16-bit lanes hold it modulo 65536 without ambiguity, and a saturating
// subtraction of the bias clamps it at 0. The weights are negated modulo 65536 for the negated
// differences: as 16-bit constants past a byte, Clang no longer splits each product into two
// byte multiplies (umull, umlsl) beside the differences the equality test needs anyway.
inline uint16x8_t reliefSum(uint16x8_t dr, uint16x8_t dg, uint16x8_t db) {
  constexpr int32_t kSpan = 255 * 100;
  constexpr int32_t kBias = kSpan - kSumOffset;
  uint16x8_t s = vdupq_n_u16(static_cast<uint16_t>(kSumOffset + kBias));
  s = vmlaq_n_u16(s, dr, static_cast<uint16_t>(-30));
  s = vmlaq_n_u16(s, dg, static_cast<uint16_t>(-59));
  s = vmlaq_n_u16(s, db, static_cast<uint16_t>(-11));
  return vminq_u16(vqsubq_u16(s, vdupq_n_u16(static_cast<uint16_t>(kBias))),
                   vdupq_n_u16(static_cast<uint16_t>(kTopSum)));
}

}  // namespace

void ReliefRow_NEON(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n) {
  const neon::LowerBits lower;
  // The pointers step by a group and a count runs down: no index beside them.
  for (size_t left = n / 16; left > 0; --left, cur += 16, ref += 16, out += 16) {
    const uint8x16x4_t c = vld4q_u8(reinterpret_cast<const uint8_t*>(cur));
    const uint8x16x4_t r = vld4q_u8(reinterpret_cast<const uint8_t*>(ref));
    // ref - cur modulo 65536 (planes: blue, green, red, alpha): exact in -255..255.
    const uint16x8_t db0 = vsubl_u8(vget_low_u8(r.val[0]), vget_low_u8(c.val[0]));
    const uint16x8_t dg0 = vsubl_u8(vget_low_u8(r.val[1]), vget_low_u8(c.val[1]));
    const uint16x8_t dr0 = vsubl_u8(vget_low_u8(r.val[2]), vget_low_u8(c.val[2]));
    const uint16x8_t db1 = vsubl_u8(vget_high_u8(r.val[0]), vget_high_u8(c.val[0]));
    const uint16x8_t dg1 = vsubl_u8(vget_high_u8(r.val[1]), vget_high_u8(c.val[1]));
    const uint16x8_t dr1 = vsubl_u8(vget_high_u8(r.val[2]), vget_high_u8(c.val[2]));
    const uint8x16_t equal = neon::narrow(vandq_u16(vceqq_u16(db0, dg0), vceqq_u16(dg0, dr0)),
                                          vandq_u16(vceqq_u16(db1, dg1), vceqq_u16(dg1, dr1)));
    uint8x16_t fix;
    const uint8x16_t levels =
        neon::settle(reliefSum(dr0, dg0, db0), reliefSum(dr1, dg1, db1), equal, lower, fix);
    const uint8x16x4_t o = {{levels, levels, levels, c.val[3]}};
    if (__builtin_expect(neon::anyLane(fix), 0)) {
      int32_t saved[16];
      std::memcpy(saved, cur, sizeof saved);
      vst4q_u8(reinterpret_cast<uint8_t*>(out), o);
      settleLanes(saved, ref, out, fix);
    } else {
      vst4q_u8(reinterpret_cast<uint8_t*>(out), o);
    }
  }
  ReliefRow_C(cur, ref, out, n % 16);
}
#endif

}  // namespace kesta
