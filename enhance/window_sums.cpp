// Column sums and window sums: the plain rows, the vector-type rows and the SSE2 rows.
#include "enhance/window_sums.h"

#include "pixel/simd.h"

namespace kesta::enhance {

using simd::load;
using simd::store;
using simd::u32x4;

void startColumns(const int32_t* top, size_t width, int64_t side, unsigned shift,
                  uint32_t* __restrict col, uint32_t* __restrict col2) {
  for (size_t x = 0; x < width; ++x) {
    col[x] = 0;
    col2[x] = 0;
  }
  for (int64_t j = 0; j < side; ++j) {
    const int32_t* line = top + static_cast<size_t>(j) * width;
    for (size_t x = 0; x < width; ++x) {
      const uint16_t v = static_cast<uint16_t>((static_cast<uint32_t>(line[x]) >> shift) & 0xFFu);
      col[x] += v;
      col2[x] += static_cast<uint16_t>(v * v);  // ≤ 65,025: a 16-bit multiply
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Column sums.

namespace {

template <bool kSquares>
void slideDownPlain(const int32_t* __restrict in, const int32_t* __restrict out, size_t width,
                    unsigned shift, uint32_t* __restrict col, uint32_t* __restrict col2) {
  for (size_t x = 0; x < width; ++x) {
    const uint16_t a = static_cast<uint16_t>((static_cast<uint32_t>(in[x]) >> shift) & 0xFFu);
    const uint16_t b = static_cast<uint16_t>((static_cast<uint32_t>(out[x]) >> shift) & 0xFFu);
    col[x] += static_cast<uint32_t>(a) - b;
    if (kSquares) {
      col2[x] += static_cast<uint32_t>(static_cast<uint16_t>(a * a)) - static_cast<uint16_t>(b * b);
    }
  }
}

// The channel's shift, a constant where it is 0 (the text, and blue): one shift fewer per
// vector.
template <bool kShifted>
inline u32x4 channelLanes(const int32_t* p, unsigned shift) {
  const u32x4 w = load<u32x4>(p);
  return (kShifted ? w >> shift : w) & 0xFFu;
}

// a² − b² as two 32-bit multiplies, exact modulo 2³² like the plain row's.
template <bool kShifted, bool kSquares>
void slideDownVector(const int32_t* __restrict in, const int32_t* __restrict out, size_t width,
                     unsigned shift, uint32_t* __restrict col, uint32_t* __restrict col2) {
  size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const u32x4 a = channelLanes<kShifted>(in + x, shift);
    const u32x4 b = channelLanes<kShifted>(out + x, shift);
    store(col + x, load<u32x4>(col + x) + (a - b));
    if (kSquares) store(col2 + x, load<u32x4>(col2 + x) + (a * a - b * b));
  }
  if (x < width) slideDownPlain<kSquares>(in + x, out + x, width - x, shift, col + x, col2 + x);
}

#if KESTA_SSE2
template <bool kShifted>
inline __m128i channelLanesSse2(const int32_t* p, __m128i by, __m128i mask) {
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_and_si128(kShifted ? _mm_srl_epi32(w, by) : w, mask);
}

// a² − b² in one multiply-add: the 16-bit pairs (a, b) and (a, −b) of each lane.
template <bool kShifted, bool kSquares>
void slideDownSse2(const int32_t* __restrict in, const int32_t* __restrict out, size_t width,
                   unsigned shift, uint32_t* __restrict col, uint32_t* __restrict col2) {
  size_t x = 0;
  const __m128i mask = _mm_set1_epi32(0xFF);
  const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
  for (; x + 4 <= width; x += 4) {
    const __m128i a = channelLanesSse2<kShifted>(in + x, by, mask);
    const __m128i b = channelLanesSse2<kShifted>(out + x, by, mask);
    __m128i* c = reinterpret_cast<__m128i*>(col + x);
    _mm_storeu_si128(c, _mm_add_epi32(_mm_loadu_si128(c), _mm_sub_epi32(a, b)));
    if (kSquares) {
      const __m128i bHigh = _mm_slli_epi32(b, 16);
      const __m128i squares = _mm_madd_epi16(_mm_or_si128(a, bHigh), _mm_sub_epi32(a, bHigh));
      __m128i* c2 = reinterpret_cast<__m128i*>(col2 + x);
      _mm_storeu_si128(c2, _mm_add_epi32(_mm_loadu_si128(c2), squares));
    }
  }
  if (x < width) slideDownPlain<kSquares>(in + x, out + x, width - x, shift, col + x, col2 + x);
}
#endif

}  // namespace

void SlideDownRow_C(const int32_t* in, const int32_t* out, size_t width, unsigned shift,
                    Squares squares, uint32_t* col, uint32_t* col2) {
  if (squares == Squares::kKeep) {
    slideDownPlain<true>(in, out, width, shift, col, col2);
  } else {
    slideDownPlain<false>(in, out, width, shift, col, col2);
  }
}

void SlideDownRow_Vec(const int32_t* in, const int32_t* out, size_t width, unsigned shift,
                      Squares squares, uint32_t* col, uint32_t* col2) {
  if (squares == Squares::kSkip) {
    if (shift == 0) {
      slideDownVector<false, false>(in, out, width, shift, col, col2);
    } else {
      slideDownVector<true, false>(in, out, width, shift, col, col2);
    }
  } else if (shift == 0) {
    slideDownVector<false, true>(in, out, width, shift, col, col2);
  } else {
    slideDownVector<true, true>(in, out, width, shift, col, col2);
  }
}

#if KESTA_SSE2
void SlideDownRow_SSE2(const int32_t* in, const int32_t* out, size_t width, unsigned shift,
                       Squares squares, uint32_t* col, uint32_t* col2) {
  if (squares == Squares::kSkip) {
    if (shift == 0) {
      slideDownSse2<false, false>(in, out, width, shift, col, col2);
    } else {
      slideDownSse2<true, false>(in, out, width, shift, col, col2);
    }
  } else if (shift == 0) {
    slideDownSse2<false, true>(in, out, width, shift, col, col2);
  } else {
    slideDownSse2<true, true>(in, out, width, shift, col, col2);
  }
}
#endif

// ---------------------------------------------------------------------------------------------
// Prefix sums.

namespace {

// The tail after a vector bulk: prefix[j] holds the sum of everything before col[j].
void prefixTail(const uint32_t* __restrict col, size_t j, size_t n, uint32_t* __restrict prefix) {
  uint32_t acc = prefix[j];
  for (; j < n; ++j) {
    acc += col[j];
    prefix[j + 1] = acc;
  }
}

}  // namespace

void PrefixSumsRow_C(const uint32_t* __restrict col, size_t n, uint32_t* __restrict prefix) {
  prefix[0] = 0;
  prefixTail(col, 0, n, prefix);
}

// Four lanes at a time: two shifted adds make the running sums of a vector, the carry (the
// last lane, broadcast) adds the sum of everything before it.
void PrefixSumsRow_Vec(const uint32_t* __restrict col, size_t n, uint32_t* __restrict prefix) {
  prefix[0] = 0;
  size_t j = 0;
  const u32x4 zero = {0, 0, 0, 0};
  u32x4 carry = zero;
  for (; j + 4 <= n; j += 4) {
    u32x4 v = load<u32x4>(col + j);
    v += __builtin_shufflevector(zero, v, 3, 4, 5, 6);
    v += __builtin_shufflevector(zero, v, 2, 3, 4, 5);
    v += carry;
    store(prefix + j + 1, v);
    carry = __builtin_shufflevector(v, v, 3, 3, 3, 3);
  }
  if (j < n) prefixTail(col, j, n, prefix);
}

#if KESTA_SSE2
namespace {

inline __m128i runningSums(__m128i v) {
  v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
  return _mm_add_epi32(v, _mm_slli_si128(v, 8));
}

}  // namespace

// Four lanes as the vector-type row, two vectors a step, the second taking the first's last
// lane as its carry: one loop's bookkeeping for eight columns.
void PrefixSumsRow_SSE2(const uint32_t* __restrict col, size_t n, uint32_t* __restrict prefix) {
  prefix[0] = 0;
  size_t j = 0;
  __m128i carry = _mm_setzero_si128();
  for (; j + 8 <= n; j += 8) {
    const __m128i a = _mm_add_epi32(
        runningSums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(col + j))), carry);
    const __m128i b =
        _mm_add_epi32(runningSums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(col + j + 4))),
                      _mm_shuffle_epi32(a, 0xFF));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + j + 1), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + j + 5), b);
    carry = _mm_shuffle_epi32(b, 0xFF);
  }
  if (j + 4 <= n) {
    const __m128i a = _mm_add_epi32(
        runningSums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(col + j))), carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + j + 1), a);
    j += 4;
  }
  if (j < n) prefixTail(col, j, n, prefix);
}
#endif

}  // namespace kesta::enhance
