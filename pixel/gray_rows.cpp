#include "pixel/gray_rows.h"

#include "pixel/gray_lanes.h"

namespace kesta {

void GrayWordsRow_C(const int32_t* in, int32_t* out, size_t n, uint16_t* grays) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t p = in[i];
    const int32_t v = grayOf(p);
    out[i] = ARGB(alpha(p), v, v, v);
    if (grays != nullptr) grays[i] = static_cast<uint16_t>(v);
  }
}

// Four lanes at a time in double lanes, the same IEEE operations as grayValue: a row of its own,
// not the lane set, since the vector types spell neither its pair multiply-add nor its high
// multiply.
void GrayWordsRow_Vec(const int32_t* in, int32_t* out, size_t n, uint16_t* grays) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const simd::i32x4 w = simd::load<simd::i32x4>(in + i);
    const simd::i32x4 v = simd::grayOf4(w);
    simd::store(out + i, (w & static_cast<int32_t>(0xFF000000u)) | v | (v << 8) | (v << 16));
    if (grays != nullptr) {
      for (int k = 0; k < 4; ++k) grays[i + static_cast<size_t>(k)] = static_cast<uint16_t>(v[k]);
    }
  }
  GrayWordsRow_C(in + i, out + i, n - i, grays != nullptr ? grays + i : nullptr);
}

#if KESTA_SSE2
namespace {

using simd::bitCast;
using simd::i32x4;

// Groups of sixteen equal-channel words (a gray picture, the white of a document), from `i`
// on, until a group has a colour in it; returns where it stopped. The level of each word is
// kEqualGrays of its blue byte.
__attribute__((noinline)) size_t equalGrayGroups(const int32_t* in, int32_t* out, size_t i,
                                                 size_t n, uint16_t* grays) {
  const __m128i lowByte = _mm_set1_epi32(255);
  for (; i + 16 <= n; i += 16) {
    __m128i w[4];
    for (int j = 0; j < 4; ++j) {
      w[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4 * static_cast<size_t>(j)));
    }
    if (!Sse2GrayWords::equalChannels16(w)) break;
    const __m128i l0 = Sse2GrayWords::equalLevels(
        _mm_packs_epi32(_mm_and_si128(w[0], lowByte), _mm_and_si128(w[1], lowByte)));
    const __m128i l1 = Sse2GrayWords::equalLevels(
        _mm_packs_epi32(_mm_and_si128(w[2], lowByte), _mm_and_si128(w[3], lowByte)));
    Sse2GrayWords::storeGrayWords(out + i, l0, w[0], w[1]);
    Sse2GrayWords::storeGrayWords(out + i + 8, l1, w[2], w[3]);
    if (grays != nullptr) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(grays + i), l0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(grays + i + 8), l1);
    }
  }
  return i;
}

// The last group that needed the double lanes: flat areas of a colour repeat it.
struct Memo {
  __m128i rgb[4] = {_mm_set1_epi32(-1), _mm_set1_epi32(-1), _mm_set1_epi32(-1),
                    _mm_set1_epi32(-1)};
  __m128i levels[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
};

// The group of sixteen words at `in` with two or more pixels on a multiple of 100, stored at
// `out` (and `grays` when not null). True when all sixteen have equal channels: every such
// word is a multiple, so a gray picture goes on in equalGrayGroups. Out of line, and called
// outside the common loop, so that loop keeps its registers.
__attribute__((noinline)) bool settleMultiples(const int32_t* in, int32_t* out, uint16_t* grays,
                                               Memo& memo) {
  __m128i w[4];
  for (int j = 0; j < 4; ++j) w[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * j));
  const bool equal = Sse2GrayWords::equalChannels16(w);
  __m128i levels[2];
  if (equal) {
    // Equal channels: s = 100 v, and the quotient is v, the blue byte.
    const __m128i lowByte = _mm_set1_epi32(255);
    levels[0] = Sse2GrayWords::equalLevels(
        _mm_packs_epi32(_mm_and_si128(w[0], lowByte), _mm_and_si128(w[1], lowByte)));
    levels[1] = Sse2GrayWords::equalLevels(
        _mm_packs_epi32(_mm_and_si128(w[2], lowByte), _mm_and_si128(w[3], lowByte)));
  } else {
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    __m128i rgb[4];
    __m128i same = _mm_set1_epi32(-1);
    for (int j = 0; j < 4; ++j) {
      rgb[j] = _mm_and_si128(w[j], rgbMask);
      same = _mm_and_si128(same, _mm_cmpeq_epi32(rgb[j], memo.rgb[j]));
    }
    if (_mm_movemask_epi8(same) != 0xFFFF) {
      for (int j = 0; j < 2; ++j) {
        memo.levels[j] =
            _mm_packs_epi32(bitCast<__m128i>(simd::grayOf4(bitCast<i32x4>(w[2 * j]))),
                            bitCast<__m128i>(simd::grayOf4(bitCast<i32x4>(w[2 * j + 1]))));
      }
      for (int j = 0; j < 4; ++j) memo.rgb[j] = rgb[j];
    }
    levels[0] = memo.levels[0];
    levels[1] = memo.levels[1];
  }
  Sse2GrayWords::storeGrayWords(out, levels[0], w[0], w[1]);
  Sse2GrayWords::storeGrayWords(out + 8, levels[1], w[2], w[3]);
  if (grays != nullptr) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(grays), levels[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(grays + 8), levels[1]);
  }
  return equal;
}

// Sixteen pixels a group. A group with two or more multiples is settled in settleMultiples
// (equal channels from kEqualGrays, the rest through the double lanes, remembered for the flat
// colour that follows), and a gray run after it sixteen equal words at a time.
struct Sse2GrayLanes : Sse2GrayWords {
  using State = Memo;
  static constexpr GrayWordsRowFn kTail = GrayWordsRow_C;
  template <bool kGrays>
  static size_t settleFrom(const int32_t* in, int32_t* out, size_t i, size_t n, uint16_t* grays,
                           Memo& memo) {
    const bool equal = settleMultiples(in + i, out + i, kGrays ? grays + i : nullptr, memo);
    i += 16;
    return equal ? equalGrayGroups(in, out, i, n, grays) : i;
  }
};

}  // namespace

void GrayWordsRow_SSE2(KESTA_ROW_ARGS_GrayWordsRow) {
  grayRowOf<Sse2GrayLanes>(in, out, n, grays);
}
#endif

#if KESTA_NEON
namespace {

// The lanes of `fix` (0xFF each) of sixteen words, already stored with their integer levels,
// in scalar from the entry words `saved`.
__attribute__((noinline)) void settleLanes(const int32_t* saved, int32_t* out, uint16_t* grays,
                                           uint8x16_t fix) {
  for (uint64_t lanes = neon::laneNibbles(fix); lanes != 0;) {
    const int k = __builtin_ctzll(lanes) / 4;
    lanes &= ~(uint64_t{0xF} << (4 * k));
    const int32_t p = saved[k];
    const int32_t v = grayOf(p);
    out[k] = ARGB(alpha(p), v, v, v);
    if (grays != nullptr) grays[k] = static_cast<uint16_t>(v);
  }
}

}  // namespace

// NEON keeps a row of its own, not the lane set: its structure loads split the words into byte
// planes, and it settles equal channels in the lanes by a table lookup on the levels as bytes.
// Sixteen pixels a group, deinterleaved into byte planes (little-endian words: blue, green,
// red, alpha), their sums in 16-bit lanes, levels as bytes stored back interleaved.
void GrayWordsRow_NEON(const int32_t* in, int32_t* out, size_t n, uint16_t* grays) {
  const neon::LowerBits lower;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8x16x4_t p = vld4q_u8(reinterpret_cast<const uint8_t*>(in + i));
    const uint8x16_t b = p.val[0], g = p.val[1], r = p.val[2];
    const uint16x8_t s0 = neon::weightedSum(vget_low_u8(r), vget_low_u8(g), vget_low_u8(b));
    const uint16x8_t s1 = neon::weightedSum(vget_high_u8(r), vget_high_u8(g), vget_high_u8(b));
    const uint8x16_t equal = vandq_u8(vceqq_u8(b, g), vceqq_u8(g, r));
    uint8x16_t fix;
    const uint8x16_t levels = neon::settle(s0, s1, equal, lower, fix);
    const uint8x16x4_t o = {{levels, levels, levels, p.val[3]}};
    if (grays != nullptr) {
      vst1q_u16(grays + i, vmovl_u8(vget_low_u8(levels)));
      vst1q_u16(grays + i + 8, vmovl_u8(vget_high_u8(levels)));
    }
    if (__builtin_expect(neon::anyLane(fix), 0)) {
      int32_t saved[16];
      std::memcpy(saved, in + i, sizeof saved);
      vst4q_u8(reinterpret_cast<uint8_t*>(out + i), o);
      settleLanes(saved, out + i, grays != nullptr ? grays + i : nullptr, fix);
    } else {
      vst4q_u8(reinterpret_cast<uint8_t*>(out + i), o);
    }
  }
  GrayWordsRow_C(in + i, out + i, n - i, grays != nullptr ? grays + i : nullptr);
}
#endif

}  // namespace kesta
