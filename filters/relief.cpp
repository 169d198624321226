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
  simd::i32x4 v = simd::grayValue4(((c >> 16) & 255) - ((r >> 16) & 255) + 128,
                                   ((c >> 8) & 255) - ((r >> 8) & 255) + 128,
                                   (c & 255) - (r & 255) + 128);
  v = v & ~(v < 0);
  return (v & ~(v > 255)) | ((v > 255) & 255);
}

// out[i] = relief of cur[i] against ref[i], i < n. `out` may be `cur`; `ref` overlaps neither.
void reliefRow(const int32_t* cur, const int32_t* ref, int32_t* out, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  // The level is trunc(s / 100) clamped, s = 30 t1 + 59 t2 + 11 t3 of the terms t, wherever s
  // is not a multiple of 100 (the double sum lies within 1e-13 of s / 100). On a multiple the
  // double sum may fall short of the integer; that only matters for quotients 1..255, whose
  // pixels take the double lanes. Clamping s to 0..25599 first gives the clamped level.
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i offset = _mm_set1_epi16(128);
  const __m128i brWeights = _mm_set1_epi32((30 << 16) | 11);
  const __m128i gWeight = _mm_set1_epi32(59);
  // Flat areas repeat the terms (128, 128, 128): the last group of double lanes is remembered.
  __m128i lastBr0 = _mm_set1_epi16(-1), lastBr1 = lastBr0, lastG0 = lastBr0, lastG1 = lastBr0;
  __m128i lastLevels = _mm_setzero_si128();
  const __m128i greenOnly = _mm_set1_epi32(0x0000FFFF);
  constexpr size_t kChunkGroups = 256;
  size_t notedAt[kChunkGroups];
  int32_t notedCur[kChunkGroups];
  int32_t notedRef[kChunkGroups];
  while (i + 8 <= n) {
    const size_t groups = (n - i) / 8 < kChunkGroups ? (n - i) / 8 : kChunkGroups;
    size_t noted = 0;
    for (size_t k = 0; k < groups; ++k, i += 8) {
      const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i));
      const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i + 4));
      const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + i));
      const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + i + 4));
      // 16-bit terms [t3, t1] and [t2, alpha difference + 128]: all within -127..383.
      const __m128i br0 = _mm_add_epi16(
          _mm_sub_epi16(_mm_and_si128(c0, lowBytes), _mm_and_si128(r0, lowBytes)), offset);
      const __m128i br1 = _mm_add_epi16(
          _mm_sub_epi16(_mm_and_si128(c1, lowBytes), _mm_and_si128(r1, lowBytes)), offset);
      const __m128i g0 = _mm_add_epi16(_mm_sub_epi16(_mm_srli_epi16(c0, 8), _mm_srli_epi16(r0, 8)), offset);
      const __m128i g1 = _mm_add_epi16(_mm_sub_epi16(_mm_srli_epi16(c1, 8), _mm_srli_epi16(r1, 8)), offset);
      const __m128i s0 = _mm_add_epi32(_mm_madd_epi16(br0, brWeights), _mm_madd_epi16(g0, gWeight));
      const __m128i s1 = _mm_add_epi32(_mm_madd_epi16(br1, brWeights), _mm_madd_epi16(g1, gWeight));
      const __m128i s = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(s0, s1), _mm_setzero_si128()),
                                      _mm_set1_epi16(25599));
      __m128i levels = sse2::quotient100(s);
      const __m128i onMultiple =
          _mm_andnot_si128(_mm_cmpeq_epi16(s, _mm_setzero_si128()),
                           _mm_cmpeq_epi16(_mm_mullo_epi16(levels, _mm_set1_epi16(100)), s));
      const unsigned flagged = static_cast<unsigned>(_mm_movemask_epi8(onMultiple)) & 0x5555u;
      if ((flagged & (flagged - 1)) == 0) {
        // No lane or one: note lane 7 or that lane, and count the note only if it is real.
        const size_t at = i + static_cast<size_t>(__builtin_ctz(flagged | 0x4000u)) / 2;
        notedAt[noted] = at;
        notedCur[noted] = cur[at];
        notedRef[noted] = ref[at];
        noted += flagged != 0;
      } else {
        const __m128i gg0 = _mm_and_si128(g0, greenOnly), gg1 = _mm_and_si128(g1, greenOnly);
        const __m128i same = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi16(br0, lastBr0), _mm_cmpeq_epi16(br1, lastBr1)),
            _mm_and_si128(_mm_cmpeq_epi16(gg0, lastG0), _mm_cmpeq_epi16(gg1, lastG1)));
        if (_mm_movemask_epi8(same) == 0xFFFF) {
          levels = lastLevels;
        } else {
          levels = _mm_packs_epi32(
              sse2::toM128(reliefLevels4(sse2::fromM128(c0), sse2::fromM128(r0))),
              sse2::toM128(reliefLevels4(sse2::fromM128(c1), sse2::fromM128(r1))));
          lastBr0 = br0;
          lastBr1 = br1;
          lastG0 = gg0;
          lastG1 = gg1;
          lastLevels = levels;
        }
      }
      sse2::storeGrayWords(out + i, levels, c0, c1);
    }
    for (size_t k = 0; k < noted; ++k) out[notedAt[k]] = reliefWord(notedCur[k], notedRef[k]);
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
      for (size_t x = x0; x < x1; ++x) refs[x - x0] = x >= 2 ? pixels[x - 2] : x == 1 ? pixels[0] : 0;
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
