#include "filters/relief.h"

#include <cstddef>

#include "pixel/pixel.h"

namespace kesta {
namespace {

// The level of one pixel: gray value of (channel differences + 128), clamped to 0..255.
inline int32_t reliefLevel(int32_t c, int32_t r) {
  const int32_t level =
      grayValue(red(c) - red(r) + 128, green(c) - green(r) + 128, blue(c) - blue(r) + 128);
  return level < 0 ? 0 : (level > 255 ? 255 : level);
}

inline int32_t reliefWord(int32_t c, int32_t r) {
  const int32_t v = reliefLevel(c, r);
  return ARGB(alpha(c), v, v, v);
}

// Levels of four pixels in double lanes, the same operations as reliefLevel.
inline simd::i32x4 reliefLevels4(simd::i32x4 c, simd::i32x4 r) {
  simd::i32x4 v =
      simd::grayValue4(((c >> 16) & 255) - ((r >> 16) & 255) + 128,
                       ((c >> 8) & 255) - ((r >> 8) & 255) + 128, (c & 255) - (r & 255) + 128);
  v = v & ~(v < 0);
  return (v & ~(v > 255)) | ((v > 255) & 255);
}

#if defined(__SSE2__)
// The last group that needed the double lanes, with its terms: flat areas repeat the terms
// (128, 128, 128) group after group.
struct FlatGroup {
  __m128i br[4];
  __m128i g[4];
  __m128i levels[2];
};

// Sixteen pixels at cur, ref, out of which `flagged` (a bit per pixel) lie on a multiple of 100
// and may need the double sum; `levels` are their integer levels. Kept out of line so that the
// common path needs no registers for it.
__attribute__((noinline)) void settleGroup(const int32_t* cur, const int32_t* ref, int32_t* out,
                                           __m128i level0, __m128i level1, unsigned flagged,
                                           FlatGroup& flat) {
  __m128i c[4];
  for (int j = 0; j < 4; ++j) c[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + 4 * j));
  if ((flagged & (flagged - 1)) == 0) {
    // One pixel (a few in a hundred groups of a photo): that pixel alone in scalar, its entry
    // value read before the group is stored over it.
    const size_t at = static_cast<size_t>(__builtin_ctz(flagged));
    const int32_t word = reliefWord(cur[at], ref[at]);
    sse2::storeGrayWords(out, level0, c[0], c[1]);
    sse2::storeGrayWords(out + 8, level1, c[2], c[3]);
    out[at] = word;
    return;
  }
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i greenOnly = _mm_set1_epi32(0x0000FFFF);
  __m128i same = _mm_set1_epi32(-1);
  __m128i br[4], g[4];
  for (int j = 0; j < 4; ++j) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + 4 * j));
    br[j] = _mm_sub_epi16(_mm_and_si128(c[j], lowBytes), _mm_and_si128(r, lowBytes));
    g[j] = _mm_and_si128(_mm_sub_epi16(_mm_srli_epi16(c[j], 8), _mm_srli_epi16(r, 8)), greenOnly);
    same = _mm_and_si128(same, _mm_and_si128(_mm_cmpeq_epi16(br[j], flat.br[j]),
                                             _mm_cmpeq_epi16(g[j], flat.g[j])));
  }
  if (_mm_movemask_epi8(same) != 0xFFFF) {
    for (int j = 0; j < 2; ++j) {
      flat.levels[j] = _mm_packs_epi32(
          sse2::toM128(reliefLevels4(simd::load4(cur + 8 * j), simd::load4(ref + 8 * j))),
          sse2::toM128(reliefLevels4(simd::load4(cur + 8 * j + 4), simd::load4(ref + 8 * j + 4))));
    }
    for (int j = 0; j < 4; ++j) {
      flat.br[j] = br[j];
      flat.g[j] = g[j];
    }
  }
  sse2::storeGrayWords(out, flat.levels[0], c[0], c[1]);
  sse2::storeGrayWords(out + 8, flat.levels[1], c[2], c[3]);
}
#endif

// out[i] = relief of cur[i] against ref[i], i < n. `out` may be `cur`; `ref` overlaps neither.
void reliefRow(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  // The level is trunc(s / 100) clamped, s = 30 t1 + 59 t2 + 11 t3 of the terms t, wherever s
  // is not a multiple of 100 (the double sum lies within 1e-13 of s / 100). On a multiple the
  // double sum may fall short of the integer; that only matters for quotients 1..255, whose
  // pixels take the double lanes. Clamping s to 0..25599 first gives the clamped level.
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i offset = _mm_set1_epi32(128 * 100);
  const __m128i brWeights = _mm_set1_epi32((30 << 16) | 11);
  const __m128i gWeight = _mm_set1_epi32(59);
  FlatGroup flat;
  for (int j = 0; j < 4; ++j) flat.br[j] = flat.g[j] = _mm_set1_epi16(-1);
  flat.levels[0] = flat.levels[1] = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    __m128i c[4], sums[4];
    for (int j = 0; j < 4; ++j) {
      const size_t at = i + 4 * static_cast<size_t>(j);
      c[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + at));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + at));
      // 16-bit channel differences [blue, red] and [green, alpha], all within -255..255;
      // the offsets of 128 come in once as 128 * (30 + 59 + 11).
      const __m128i br = _mm_sub_epi16(_mm_and_si128(c[j], lowBytes), _mm_and_si128(r, lowBytes));
      const __m128i g = _mm_sub_epi16(_mm_srli_epi16(c[j], 8), _mm_srli_epi16(r, 8));
      sums[j] = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(br, brWeights), offset),
                              _mm_madd_epi16(g, gWeight));
    }
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(25599);
    const __m128i s0 = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(sums[0], sums[1]), zero), top);
    const __m128i s1 = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(sums[2], sums[3]), zero), top);
    const __m128i level0 = sse2::quotient100(s0), level1 = sse2::quotient100(s1);
    const unsigned flagged = sse2::positiveMultiples16(s0, s1, level0, level1);
    if (__builtin_expect(flagged != 0, 0)) {
      settleGroup(cur + i, ref + i, out + i, level0, level1, flagged, flat);
      continue;
    }
    sse2::storeGrayWords(out + i, level0, c[0], c[1]);
    sse2::storeGrayWords(out + i + 8, level1, c[2], c[3]);
  }
#else
  for (; i + 4 <= n; i += 4) {
    const simd::i32x4 c = simd::load4(cur + i);
    const simd::i32x4 v = reliefLevels4(c, simd::load4(ref + i));
    simd::store4(out + i, (c & static_cast<int32_t>(0xFF000000u)) | v | (v << 8) | (v << 16));
  }
#endif
  for (; i < n; ++i) out[i] = reliefWord(cur[i], ref[i]);
}

// The picture is handled in strips of columns, right to left, so that the references of a
// strip's first two rows, which lie one column to the left on the last two rows, are either
// saved from this strip or still untouched in the strip to its left.
constexpr size_t kStrip = 1024;

}  // namespace

bool convertRelief(int32_t* pixels, int width, int height) {
  if (width <= 0 || height <= 0) return true;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  int32_t refs[kStrip];

  if (h == 1) {
    // One row: every pixel against the one two to its left (the word 0 for the first, the first
    // pixel for the second).
    for (size_t x1 = w; x1 > 0;) {
      const size_t x0 = x1 > kStrip ? x1 - kStrip : 0;
      for (size_t x = x0; x < x1; ++x)
        refs[x - x0] = x >= 2 ? pixels[x - 2] : x == 1 ? pixels[0] : 0;
      reliefRow(pixels + x0, refs, pixels + x0, x1 - x0);
      x1 = x0;
    }
    return true;
  }

  int32_t secondLast[kStrip];
  int32_t last[kStrip];
  for (size_t x1 = w; x1 > 0;) {
    const size_t x0 = x1 > kStrip ? x1 - kStrip : 0;
    const size_t n = x1 - x0;
    // Entry values of the last two rows that the next column's first two rows refer to.
    for (size_t x = x0; x + 1 < x1; ++x) {
      secondLast[x - x0] = pixels[(h - 2) * w + x];
      last[x - x0] = pixels[(h - 1) * w + x];
    }
    // From the bottom up, every row against its entry row two above, not yet overwritten.
    for (size_t y = h - 1; y >= 2; --y) {
      int32_t* row = pixels + y * w + x0;
      reliefRow(row, row - 2 * w, row, n);
    }
    // Row 1 against the previous column's last pixel ((0, 1) against (0, 0)), then row 0 against
    // the previous column's second-last ((0, 0) against the word 0).
    for (size_t x = x0; x < x1; ++x) {
      refs[x - x0] = x == 0 ? pixels[0] : x > x0 ? last[x - 1 - x0] : pixels[(h - 1) * w + x - 1];
    }
    reliefRow(pixels + w + x0, refs, pixels + w + x0, n);
    for (size_t x = x0; x < x1; ++x) {
      refs[x - x0] = x == 0 ? 0 : x > x0 ? secondLast[x - 1 - x0] : pixels[(h - 2) * w + x - 1];
    }
    reliefRow(pixels + x0, refs, pixels + x0, n);
    x1 = x0;
  }
  return true;
}

}  // namespace kesta
