// The engine behind both enhancements; enhance_engine.h holds the proof that it keeps every
// bit, and declares the row kernels defined here.
#include "enhance/enhance_engine.h"

#include <cmath>
#include <cstring>

#include "enhance/window_stats.h"
#include "pixel/pixel.h"
#include "pixel/scratch.h"

namespace kesta::enhance {
namespace {

// Vector types, written once for every ABI; loads and stores through memcpy (no alignment, no
// aliasing assumed).
typedef double F64x2 __attribute__((vector_size(16)));
typedef float F32x4 __attribute__((vector_size(16)));
typedef float F32x2 __attribute__((vector_size(8)));
typedef int64_t I64x2 __attribute__((vector_size(16)));
typedef int32_t I32x4 __attribute__((vector_size(16)));
typedef int32_t I32x2 __attribute__((vector_size(8)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));

template <typename V, typename T>
inline V load(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T, typename V>
inline void store(T* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

using simd::bitCast;

// Constants of one call's windows.
struct Windows {
  int64_t side = 0;
  double n = 0.0;      // N = side²
  double invN = 0.0;
  bool exact = false;  // D exact in double
  bool narrow = false; // every window sum of squares < 2³¹
  double lowF = 0.0;   // 1 ∓ η
  double highF = 0.0;
};

Windows windowsFor(int radius, const Margin& margin) {
  Windows k;
  k.side = 2 * static_cast<int64_t>(radius) + 1;
  const int64_t n = k.side * k.side;
  k.n = static_cast<double>(n);
  k.invN = 1.0 / k.n;
  k.exact = n <= kExactSpreadCount;
  k.narrow = n <= kNarrowCount;
  const double eta = gainMargin(k.n) * margin.widen;
  k.lowF = 1.0 - eta;
  k.highF = 1.0 + eta;
  return k;
}


// Column sums of one channel (`shift` selects it) over rows 0 .. side − 1.
inline void startColumns(const int32_t* src, size_t width, int64_t side, unsigned shift,
                         uint32_t* __restrict col, uint32_t* __restrict col2) {
  for (size_t x = 0; x < width; ++x) {
    col[x] = 0;
    col2[x] = 0;
  }
  for (int64_t j = 0; j < side; ++j) {
    const int32_t* line = src + static_cast<size_t>(j) * width;
    for (size_t x = 0; x < width; ++x) {
      const uint16_t v = static_cast<uint16_t>((static_cast<uint32_t>(line[x]) >> shift) & 0xFFu);
      col[x] += v;
      col2[x] += static_cast<uint16_t>(v * v);  // ≤ 65,025: a 16-bit multiply
    }
  }
}


}  // namespace

// ---------------------------------------------------------------------------------------------
// Column sums.

void SlideDownRow_C(const int32_t* __restrict in, const int32_t* __restrict out, size_t width,
                    unsigned shift, uint32_t* __restrict col, uint32_t* __restrict col2) {
  for (size_t x = 0; x < width; ++x) {
    const uint16_t a = static_cast<uint16_t>((static_cast<uint32_t>(in[x]) >> shift) & 0xFFu);
    const uint16_t b = static_cast<uint16_t>((static_cast<uint32_t>(out[x]) >> shift) & 0xFFu);
    col[x] += static_cast<uint32_t>(a) - b;
    if (col2 != nullptr) {
      col2[x] += static_cast<uint32_t>(static_cast<uint16_t>(a * a)) - static_cast<uint16_t>(b * b);
    }
  }
}

namespace {

// The channel's shift, a constant where it is 0 (the text, and blue): one shift fewer per
// vector.
template <bool kShifted>
inline U32x4 channelLanes(const int32_t* p, unsigned shift) {
  const U32x4 w = load<U32x4>(p);
  return (kShifted ? w >> shift : w) & 0xFFu;
}

// a² − b² as two 32-bit multiplies, exact modulo 2³² like the plain row's.
template <bool kShifted, bool kSquares>
void slideDownVector(const int32_t* __restrict in, const int32_t* __restrict out, size_t width,
                     unsigned shift, uint32_t* __restrict col, uint32_t* __restrict col2) {
  size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const U32x4 a = channelLanes<kShifted>(in + x, shift);
    const U32x4 b = channelLanes<kShifted>(out + x, shift);
    store(col + x, load<U32x4>(col + x) + (a - b));
    if (kSquares) store(col2 + x, load<U32x4>(col2 + x) + (a * a - b * b));
  }
  if (x < width) {
    SlideDownRow_C(in + x, out + x, width - x, shift, col + x, kSquares ? col2 + x : nullptr);
  }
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
  if (x < width) {
    SlideDownRow_C(in + x, out + x, width - x, shift, col + x, kSquares ? col2 + x : nullptr);
  }
}
#endif

}  // namespace

void SlideDownRow_Vector(const int32_t* in, const int32_t* out, size_t width, unsigned shift,
                         uint32_t* col, uint32_t* col2) {
  if (col2 == nullptr) {
    // The sums alone (the capped text).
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
                       uint32_t* col, uint32_t* col2) {
  if (col2 == nullptr) {
    // The sums alone (the capped text).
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

void PrefixSumsRow_C(const uint32_t* __restrict col, size_t n, uint32_t* __restrict prefix) {
  uint32_t acc = 0;
  prefix[0] = 0;
  for (size_t j = 0; j < n; ++j) {
    acc += col[j];
    prefix[j + 1] = acc;
  }
}

namespace {

// The tail after a vector bulk: prefix[j] holds the sum of everything before col[j].
void prefixTail(const uint32_t* __restrict col, size_t j, size_t n,
                       uint32_t* __restrict prefix) {
  uint32_t acc = prefix[j];
  for (; j < n; ++j) {
    acc += col[j];
    prefix[j + 1] = acc;
  }
}

// Four lanes at a time: two shifted adds make the running sums of a vector, the carry (the
// last lane, broadcast) adds the sum of everything before it.
inline void prefixSumsVector(const uint32_t* __restrict col, size_t n,
                             uint32_t* __restrict prefix) {
  prefix[0] = 0;
  size_t j = 0;
  const U32x4 zero = {0, 0, 0, 0};
  U32x4 carry = zero;
  for (; j + 4 <= n; j += 4) {
    U32x4 v = load<U32x4>(col + j);
    v += __builtin_shufflevector(zero, v, 3, 4, 5, 6);
    v += __builtin_shufflevector(zero, v, 2, 3, 4, 5);
    v += carry;
    store(prefix + j + 1, v);
    carry = __builtin_shufflevector(v, v, 3, 3, 3, 3);
  }
  if (j < n) prefixTail(col, j, n, prefix);
}

#if KESTA_SSE2
inline void prefixSumsSse2(const uint32_t* __restrict col, size_t n,
                           uint32_t* __restrict prefix) {
  prefix[0] = 0;
  size_t j = 0;
  __m128i carry = _mm_setzero_si128();
  for (; j + 4 <= n; j += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + j));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi32(v, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + j + 1), v);
    carry = _mm_shuffle_epi32(v, 0xFF);
  }
  if (j < n) prefixTail(col, j, n, prefix);
}
#endif

}  // namespace

void PrefixSumsRow_Vector(const uint32_t* col, size_t n, uint32_t* prefix) {
  prefixSumsVector(col, n, prefix);
}

#if KESTA_SSE2
void PrefixSumsRow_SSE2(const uint32_t* col, size_t n, uint32_t* prefix) {
  prefixSumsSse2(col, n, prefix);
}
#endif

namespace {

// One window's mean m and Â (textSpread / imageSpread's operations). A degenerate window
// (black for the text: S = 0; uniform for an image channel: D = 0) has Â = 0 and gets the
// floor, which marks it and keeps its lane finite: every other Â is at least 2⁻³³ (text:
// T2 ≥ (8/9)²/N; image: T1 ≥ 1/N). The plain row settles black text windows beforehand
// (kFloored false): its other windows are above the floor, the select would change nothing.
template <bool kText, bool kExact, bool kFloored = true>
inline void moments(double s, double s2, double t1, double n, double invN, double* m,
                    double* a) {
  const double t = kExact ? (n * s2 - s * s) * invN : t1;
  double spread;
  if (kText) {
    const double q1 = s / n;
    *m = q1 / n;
    const double e = q1 - *m;
    spread = t + n * (e * e);
  } else {
    *m = s / n;
    spread = t;
  }
  *a = !kFloored || spread > kFloor ? spread : kFloor;
}

// r clamped to 0..255, then truncated: the same channel as toChannel, and the conversion
// stays in int range.
inline int32_t clampedChannel(double r) {
  r = r > 0.0 ? r : 0.0;
  r = r < 255.0 ? r : 255.0;
  return static_cast<int32_t>(r);
}

template <bool kPrefix>
inline double windowSum(const RowSums& r, size_t i) {
  if (kPrefix) return static_cast<double>(static_cast<int32_t>(r.prefix[i + r.side] - r.prefix[i]));
  return r.s[i];
}

template <bool kPrefix>
inline double windowSum2(const RowSums& r, size_t i) {
  if (kPrefix) {
    return static_cast<double>(static_cast<int32_t>(r.prefix2[i + r.side] - r.prefix2[i]));
  }
  return r.s2[i];
}


#if KESTA_SSE2
// Four window sums from j on, as two pairs of doubles.
template <bool kPrefix>
inline void windowSums4(const uint32_t* prefix, const double* s, size_t side, size_t j,
                        __m128d out[2]) {
  if (kPrefix) {
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix + j + side));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix + j));
    const __m128i d = _mm_sub_epi32(hi, lo);
    out[0] = _mm_cvtepi32_pd(d);
    out[1] = _mm_cvtepi32_pd(_mm_shuffle_epi32(d, 0x0E));
    return;
  }
  out[0] = _mm_loadu_pd(s + j);
  out[1] = _mm_loadu_pd(s + j + 2);
}

// moments and the plain row's bracket, two doubles (four floats) at a time, op for op, and for the text
// the write of the agreeing pixels. The compilers turn the plain selects into and/andnot/or
// chains under trapping math; min and max here are exactly those selects:
// minpd(a, b) = a < b ? a : b, maxpd(a, b) = a > b ? a : b. Returns the number of windows
// done (a multiple of 4); `pending` collects lo XOR hi.
template <bool kText, bool kExact, bool kPrefix>
size_t certifyRowSse2(const RowSums& sums, const int32_t* __restrict line, unsigned shift,
                      size_t count, const RowConstants& k, int32_t* __restrict lo,
                      int32_t* __restrict hi, int32_t* __restrict target, int32_t* pending) {
  const __m128d vn = _mm_set1_pd(k.n);
  const __m128d vInvN = _mm_set1_pd(k.invN);
  const __m128d vg = _mm_set1_pd(k.maxGain);
  const __m128d vl = _mm_set1_pd(k.cLow);
  const __m128d vh = _mm_set1_pd(k.cHigh);
  const __m128d zero = _mm_setzero_pd();
  const __m128d top = _mm_set1_pd(255.0);
  const __m128d floor = _mm_set1_pd(kFloor);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i shiftBy = _mm_cvtsi32_si128(static_cast<int>(shift));
  __m128i differ = _mm_setzero_si128();
  // In blocks: the moments of a block first, then its brackets, so that the long chain of
  // divisions and roots of one window does not stall the next ones.
  constexpr size_t kBlock = 256;
  alignas(16) double blockMean[kBlock];
  alignas(16) double blockA[kBlock];
  alignas(16) double blockRecip[kBlock];
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const size_t b = i % kBlock;
    if (b == 0) {
      const size_t end = count - i < kBlock ? (count - i) & ~size_t{3} : kBlock;
      for (size_t u = 0; u < end; u += 4) {
        const size_t j = i + u;
        __m128d sum[2];
        __m128d sum2[2];
        windowSums4<kPrefix>(sums.prefix, sums.s, sums.side, j, sum);
        if (kExact) windowSums4<kPrefix>(sums.prefix2, sums.s2, sums.side, j, sum2);
        if (kText && kPrefix && k.meanTable != nullptr) {
          // The window sums as integers (0 .. 255·N) index the table: four {m, term} pairs.
          const __m128i hiS =
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.prefix + j + sums.side));
          const __m128i loS = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.prefix + j));
          alignas(16) uint32_t idx[4];
          _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_sub_epi32(hiS, loS));
          const __m128d p0 = _mm_load_pd(k.meanTable + 2 * static_cast<size_t>(idx[0]));
          const __m128d p1 = _mm_load_pd(k.meanTable + 2 * static_cast<size_t>(idx[1]));
          const __m128d p2 = _mm_load_pd(k.meanTable + 2 * static_cast<size_t>(idx[2]));
          const __m128d p3 = _mm_load_pd(k.meanTable + 2 * static_cast<size_t>(idx[3]));
          const __m128d pm[2] = {_mm_unpacklo_pd(p0, p1), _mm_unpacklo_pd(p2, p3)};
          const __m128d pt[2] = {_mm_unpackhi_pd(p0, p1), _mm_unpackhi_pd(p2, p3)};
          for (int h = 0; h < 2; ++h) {
            const __m128d t = _mm_mul_pd(
                _mm_sub_pd(_mm_mul_pd(vn, sum2[h]), _mm_mul_pd(sum[h], sum[h])), vInvN);
            _mm_store_pd(blockMean + u + 2 * static_cast<size_t>(h), pm[h]);
            _mm_store_pd(blockA + u + 2 * static_cast<size_t>(h),
                         _mm_max_pd(_mm_add_pd(t, pt[h]), floor));
          }
        } else {
          for (int h = 0; h < 2; ++h) {
            const size_t jh = j + 2 * static_cast<size_t>(h);
            const __m128d t =
                kExact ? _mm_mul_pd(
                             _mm_sub_pd(_mm_mul_pd(vn, sum2[h]), _mm_mul_pd(sum[h], sum[h])), vInvN)
                       : _mm_loadu_pd(sums.t1 + jh);
            __m128d mean;
            __m128d spread;
            if (kText) {
              const __m128d q1 = _mm_div_pd(sum[h], vn);
              mean = _mm_div_pd(q1, vn);
              const __m128d e = _mm_sub_pd(q1, mean);
              spread = _mm_add_pd(t, _mm_mul_pd(vn, _mm_mul_pd(e, e)));
            } else {
              mean = _mm_div_pd(sum[h], vn);
              spread = t;
            }
            _mm_store_pd(blockMean + u + 2 * static_cast<size_t>(h), mean);
            _mm_store_pd(blockA + u + 2 * static_cast<size_t>(h), _mm_max_pd(spread, floor));
          }
        }
        // reciprocalRoot, four lanes.
        const __m128 af = _mm_movelh_ps(_mm_cvtpd_ps(_mm_load_pd(blockA + u)),
                                        _mm_cvtpd_ps(_mm_load_pd(blockA + u + 2)));
        const __m128 rf = _mm_div_ps(one, _mm_sqrt_ps(af));
        _mm_store_pd(blockRecip + u, _mm_cvtps_pd(rf));
        _mm_store_pd(blockRecip + u + 2, _mm_cvtps_pd(_mm_movehl_ps(rf, rf)));
      }
    }
    const __m128d mean[2] = {_mm_load_pd(blockMean + b), _mm_load_pd(blockMean + b + 2)};
    const __m128d a[2] = {_mm_load_pd(blockA + b), _mm_load_pd(blockA + b + 2)};
    const __m128d recip[2] = {_mm_load_pd(blockRecip + b), _mm_load_pd(blockRecip + b + 2)};
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    const __m128i bytes = _mm_and_si128(kText ? words : _mm_srl_epi32(words, shiftBy), byteMask);
    const __m128d values[2] = {_mm_cvtepi32_pd(bytes),
                               _mm_cvtepi32_pd(_mm_shuffle_epi32(bytes, 0x0E))};
    __m128i outLo[2];
    __m128i outHi[2];
    for (int h = 0; h < 2; ++h) {
      const __m128d v = values[h];
      const __m128d gLoRaw = _mm_mul_pd(recip[h], vl);
      const __m128d gLo = _mm_min_pd(vg, gLoRaw);
      const __m128d d = _mm_sub_pd(v, mean[h]);
      __m128d rLo = _mm_add_pd(mean[h], _mm_mul_pd(gLo, d));
      // Clamp to 0..255; for the image, to the value alone where the channel is uniform (one
      // clamp serves both). A black text window gives 0 here (m = 0, d = 0) and is masked out
      // below instead of coming out as -1.
      __m128d low = zero;
      __m128d high = top;
      if (!kText) {
        const __m128d flat = _mm_cmpeq_pd(a[h], floor);
        low = _mm_and_pd(flat, v);
        high = _mm_or_pd(low, _mm_andnot_pd(flat, top));
      }
      rLo = _mm_min_pd(_mm_max_pd(rLo, low), high);
      outLo[h] = _mm_cvttpd_epi32(rLo);
      if (_mm_movemask_pd(_mm_cmplt_pd(gLoRaw, vg)) == 0) {
        // Both lanes capped at both ends: the gain is maxGain exactly, the ends coincide.
        outHi[h] = outLo[h];
        continue;
      }
      const __m128d gHi = _mm_min_pd(vg, _mm_mul_pd(recip[h], vh));
      __m128d rHi = _mm_add_pd(mean[h], _mm_mul_pd(gHi, d));
      rHi = _mm_min_pd(_mm_max_pd(rHi, low), high);
      outHi[h] = _mm_cvttpd_epi32(rHi);
    }
    const __m128i o = _mm_unpacklo_epi64(outLo[0], outLo[1]);
    const __m128i oHi = _mm_unpacklo_epi64(outHi[0], outHi[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + i), o);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + i), oHi);
    differ = _mm_or_si128(differ, _mm_xor_si128(o, oHi));
    if (kText) {
      // Opaque gray where both ends agree and the window is not black.
      const __m128 black = _mm_shuffle_ps(_mm_castpd_ps(_mm_cmpeq_pd(a[0], floor)),
                                          _mm_castpd_ps(_mm_cmpeq_pd(a[1], floor)), 0x88);
      const __m128i agree = _mm_andnot_si128(_mm_castps_si128(black), _mm_cmpeq_epi32(o, oHi));
      const __m128i gray = _mm_or_si128(
          opaque, _mm_or_si128(o, _mm_or_si128(_mm_slli_epi32(o, 8), _mm_slli_epi32(o, 16))));
      __m128i* out = reinterpret_cast<__m128i*>(target + i);
      const __m128i old = _mm_loadu_si128(out);
      _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(agree, gray), _mm_andnot_si128(agree, old)));
    }
  }
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), differ);
  *pending |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
  return i;
}
#endif

#if KESTA_ENHANCE_CAPPED_VECTOR
// ---------------------------------------------------------------------------------------------
// Rows in double lanes, written once in vector types: the plain row's operations lane by
// lane, each an IEEE operation rounded to nearest. The helpers below are NEON intrinsics
// where the vector types fall short on arm64 (a square root, and float to double, which GCC
// splits into lanes); elsewhere they are the vector types' own operations.

// The low 32-bit halves of two vectors of 64-bit lanes (truncated outputs, masks).
inline I32x4 lowHalves(I64x2 a, I64x2 b) {
  return __builtin_shufflevector(bitCast<I32x4>(a), bitCast<I32x4>(b), 0, 2, 4, 6);
}

#if KESTA_ENHANCE_DOUBLE_LANES
inline F64x2 lowDoubles(F32x4 v) {
#if KESTA_NEON64
  return bitCast<F64x2>(vcvt_f64_f32(vget_low_f32(bitCast<float32x4_t>(v))));
#else
  return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), F64x2);
#endif
}

inline F64x2 highDoubles(F32x4 v) {
#if KESTA_NEON64
  return bitCast<F64x2>(vcvt_high_f64_f32(bitCast<float32x4_t>(v)));
#else
  return __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), F64x2);
#endif
}

inline F32x4 rootLanes(F32x4 v) {
#if KESTA_NEON64
  return bitCast<F32x4>(vsqrtq_f32(bitCast<float32x4_t>(v)));
#else
  F32x4 r;
  for (int l = 0; l < 4; ++l) r[l] = std::sqrt(v[l]);
  return r;
#endif
}

// Every lane of a compare's mask zero.
inline bool noLane(I64x2 a, I64x2 b) {
#if KESTA_NEON64
  return vmaxvq_u32(bitCast<uint32x4_t>(a | b)) == 0;
#else
  const I64x2 c = a | b;
  return (c[0] | c[1]) == 0;
#endif
}

// min and max as the plain row's selects (a < b ? a : b). Where no operand is a NaN (none is:
// every value here is finite) NEON's fmin and fmax differ from them at most in the sign of a
// zero, which the truncation to an int does not see.
inline F64x2 minLanes(F64x2 a, F64x2 b) {
#if KESTA_NEON64
  return bitCast<F64x2>(vminq_f64(bitCast<float64x2_t>(a), bitCast<float64x2_t>(b)));
#else
  return a < b ? a : b;
#endif
}

inline F64x2 maxLanes(F64x2 a, F64x2 b) {
#if KESTA_NEON64
  return bitCast<F64x2>(vmaxq_f64(bitCast<float64x2_t>(a), bitCast<float64x2_t>(b)));
#else
  return a > b ? a : b;
#endif
}

// Half 0 or 1 of four int32 lanes as doubles (GCC splits the vector types' version into
// lanes on arm64).
inline F64x2 toDoubles(I32x4 v, int half) {
#if KESTA_NEON64
  const int32x4_t w = bitCast<int32x4_t>(v);
  const int64x2_t wide = half == 0 ? vmovl_s32(vget_low_s32(w)) : vmovl_high_s32(w);
  return bitCast<F64x2>(vcvtq_f64_s64(wide));
#else
  const I32x2 h = half == 0 ? __builtin_shufflevector(v, v, 0, 1) : __builtin_shufflevector(v, v, 2, 3);
  return __builtin_convertvector(__builtin_convertvector(h, I64x2), F64x2);
#endif
}
#endif  // KESTA_ENHANCE_DOUBLE_LANES

#endif

#if KESTA_ENHANCE_DOUBLE_LANES
// Four windows at a time; returns the number done (a multiple of 4).
template <bool kText, bool kExact, bool kPrefix>
size_t certifyRowVector(const RowSums& sums, const int32_t* __restrict line, unsigned shift,
                        size_t count, const RowConstants& k, int32_t* __restrict lo,
                        int32_t* __restrict hi, int32_t* __restrict target,
                        int32_t* pending) {
  const F64x2 vn = {k.n, k.n};
  const F64x2 vInvN = {k.invN, k.invN};
  const F64x2 vg = {k.maxGain, k.maxGain};
  const F64x2 vl = {k.cLow, k.cLow};
  const F64x2 vh = {k.cHigh, k.cHigh};
  const F64x2 zero = {0.0, 0.0};
  const F64x2 top = {255.0, 255.0};
  const F64x2 floor = {kFloor, kFloor};
  const I32x4 opaque = {-0x1000000, -0x1000000, -0x1000000, -0x1000000};  // 0xFF000000
  I32x4 differ = {0, 0, 0, 0};
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    F64x2 sum[2];
    F64x2 sum2[2];
    if (kPrefix) {
      const I32x4 d = bitCast<I32x4>(load<U32x4>(sums.prefix + i + sums.side) -
                                     load<U32x4>(sums.prefix + i));
      sum[0] = toDoubles(d, 0);
      sum[1] = toDoubles(d, 1);
      const I32x4 d2 = bitCast<I32x4>(load<U32x4>(sums.prefix2 + i + sums.side) -
                                      load<U32x4>(sums.prefix2 + i));
      sum2[0] = toDoubles(d2, 0);
      sum2[1] = toDoubles(d2, 1);
    } else {
      sum[0] = load<F64x2>(sums.s + i);
      sum[1] = load<F64x2>(sums.s + i + 2);
      if (kExact) {
        sum2[0] = load<F64x2>(sums.s2 + i);
        sum2[1] = load<F64x2>(sums.s2 + i + 2);
      }
    }
    F64x2 mean[2];
    F64x2 a[2];
    for (int h = 0; h < 2; ++h) {
      const F64x2 t = kExact ? (vn * sum2[h] - sum[h] * sum[h]) * vInvN
                             : load<F64x2>(sums.t1 + i + 2 * static_cast<size_t>(h));
      F64x2 spread;
      if (kText) {
        const F64x2 q1 = sum[h] / vn;
        mean[h] = q1 / vn;
        const F64x2 e = q1 - mean[h];
        spread = t + vn * (e * e);
      } else {
        mean[h] = sum[h] / vn;
        spread = t;
      }
      a[h] = spread > floor ? spread : floor;
    }
    // reciprocalRoot, four lanes.
    const F32x4 af = __builtin_shufflevector(__builtin_convertvector(a[0], F32x2),
                                             __builtin_convertvector(a[1], F32x2), 0, 1, 2, 3);
    const F32x4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    const F32x4 rf = one / rootLanes(af);
    const F64x2 recip[2] = {lowDoubles(rf), highDoubles(rf)};
    const I32x4 bytes = bitCast<I32x4>((load<U32x4>(line + i) >> shift) & 0xFFu);
    const F64x2 values[2] = {toDoubles(bytes, 0), toDoubles(bytes, 1)};
    const I64x2 flat[2] = {a[0] == floor, a[1] == floor};
    F64x2 d[2];
    F64x2 low[2];
    F64x2 high[2];
    I64x2 outLo[2];
    I64x2 open[2];  // lanes whose low end is below the cap
    for (int h = 0; h < 2; ++h) {
      const F64x2 gLoRaw = recip[h] * vl;
      open[h] = gLoRaw < vg;
      const F64x2 gLo = minLanes(vg, gLoRaw);
      d[h] = values[h] - mean[h];
      // Clamp to 0..255; for the image, to the value alone where the channel is uniform (one
      // clamp serves both). A black text window gives 0 here (m = 0, d = 0) and is masked out
      // below.
      low[h] = zero;
      high[h] = top;
      if (!kText) {
        low[h] = flat[h] ? values[h] : zero;
        high[h] = flat[h] ? values[h] : top;
      }
      const F64x2 rLo = minLanes(maxLanes(mean[h] + gLo * d[h], low[h]), high[h]);
      outLo[h] = __builtin_convertvector(rLo, I64x2);
    }
    const I32x4 o = lowHalves(outLo[0], outLo[1]);
    I32x4 oHi = o;
    if (!noLane(open[0], open[1])) {
      // Some lane below the cap: its other end too. Capped lanes give maxGain at both ends.
      I64x2 outHi[2];
      for (int h = 0; h < 2; ++h) {
        const F64x2 gHi = minLanes(vg, recip[h] * vh);
        const F64x2 rHi = minLanes(maxLanes(mean[h] + gHi * d[h], low[h]), high[h]);
        outHi[h] = __builtin_convertvector(rHi, I64x2);
      }
      oHi = lowHalves(outHi[0], outHi[1]);
    }
    store(lo + i, o);
    store(hi + i, oHi);
    differ |= o ^ oHi;
    if (kText) {
      // Opaque gray where both ends agree and the window is not black.
      const I32x4 agree = (o == oHi) & ~lowHalves(flat[0], flat[1]);
      const I32x4 gray = opaque | o | (o << 8) | (o << 16);
      const I32x4 old = load<I32x4>(target + i);
      store(target + i, (gray & agree) | (old & ~agree));
    }
  }
  *pending |= differ[0] | differ[1] | differ[2] | differ[3];
  return i;
}
#endif

// The plain row from window i on (the tails of the vector rows start there). Black text
// windows (S = 0) are settled by the integer sum: not written, -1 at both ends.
template <bool kText, bool kExact, bool kPrefix>
int32_t certifyRowFrom(size_t i, const RowSums& sums, const int32_t* __restrict line,
                       unsigned shift, size_t count, const RowConstants& k,
                       int32_t* __restrict lo, int32_t* __restrict hi,
                       int32_t* __restrict target) {
  // Locals, so that the stores below need not reload them.
  const RowSums r = sums;
  const double n = k.n;
  const double invN = k.invN;
  const double cLow = k.cLow;
  const double cHigh = k.cHigh;
  const double maxGain = k.maxGain;
  const unsigned by = kText ? 0u : shift;  // the text reads the low byte
  int32_t pending = 0;
  for (; i < count; ++i) {
    const double s = windowSum<kPrefix>(r, i);
    if (kText && s == 0.0) {
      lo[i] = -1;
      hi[i] = -1;
      continue;
    }
    double m = 0.0;
    double a = 0.0;
    moments<kText, kExact, !kText>(s, kExact ? windowSum2<kPrefix>(r, i) : 0.0,
                                   kExact ? 0.0 : r.t1[i], n, invN, &m, &a);
    const double value = static_cast<double>((static_cast<uint32_t>(line[i]) >> by) & 0xFFu);
    if (!kText && a == kFloor) {
      // A uniform image channel keeps its value.
      lo[i] = hi[i] = static_cast<int32_t>(value);
      continue;
    }
    // Points 3 and 5: the outputs at both ends of the gain bracket (gainBracket's ends).
    const double rho = reciprocalRoot(a);
    const double gLoRaw = rho * cLow;
    const bool open = gLoRaw < maxGain;  // the low end below the cap
    const double d = value - m;
    const int32_t oLo = clampedChannel(m + (open ? gLoRaw : maxGain) * d);
    lo[i] = oLo;
    // rho > 0 and cHigh ≥ cLow, so the high end is at least the low one: where the low end is
    // capped both are, the gain is maxGain at both and so is the output.
    int32_t oHi = oLo;
    if (open) {
      const double gHi = rho * cHigh;
      oHi = clampedChannel(m + (gHi > maxGain ? maxGain : gHi) * d);
      pending |= oLo ^ oHi;
    }
    hi[i] = oHi;
    if (kText && oLo == oHi) {
      target[i] = static_cast<int32_t>(0xFF000000u | static_cast<uint32_t>(oLo) * 0x010101u);
    }
  }
  return pending;
}

// A vector row's bulk, then the plain row for its tail.
template <template <bool, bool, bool> class Bulk, bool kText, bool kExact, bool kPrefix>
int32_t certifyWith(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                    const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target) {
  using Rows = Bulk<kText, kExact, kPrefix>;
  int32_t pending = 0;
  const size_t i = Rows::run(sums, line, shift, count, k, lo, hi, target, &pending);
  if (i == count) return pending;
  if (Rows::kVector && count >= 4) {
    // The last four windows once more in vectors, overlapping the bulk: the same values are
    // written again, and it costs less than the plain tail.
    const size_t j = count - 4;
    RowSums last = sums;
    if (sums.prefix != nullptr) {
      last.prefix += j;
      last.prefix2 += j;
    } else {
      last.s += j;
      last.s2 += j;
      if (sums.t1 != nullptr) last.t1 += j;
    }
    Rows::run(last, line + j, shift, 4, k, lo + j, hi + j, target != nullptr ? target + j : nullptr,
              &pending);
    return pending;
  }
  return pending | certifyRowFrom<kText, kExact, kPrefix>(i, sums, line, shift, count, k, lo,
                                                          hi, target);
}

template <bool kText, bool kExact, bool kPrefix>
struct PlainBulk {
  static constexpr bool kVector = false;
  static size_t run(const RowSums&, const int32_t*, unsigned, size_t, const RowConstants&,
                    int32_t*, int32_t*, int32_t*, int32_t*) {
    return 0;
  }
};

// The sums' form and the method, from the row's arguments, to one instantiation.
template <template <bool, bool, bool> class Bulk>
int32_t certifyAny(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                   const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target) {
  const bool text = target != nullptr;
  if (sums.prefix != nullptr) {
    return text ? certifyWith<Bulk, true, true, true>(sums, line, shift, count, k, lo, hi, target)
                : certifyWith<Bulk, false, true, true>(sums, line, shift, count, k, lo, hi, target);
  }
  if (sums.t1 == nullptr) {
    return text ? certifyWith<Bulk, true, true, false>(sums, line, shift, count, k, lo, hi, target)
                : certifyWith<Bulk, false, true, false>(sums, line, shift, count, k, lo, hi,
                                                        target);
  }
  return text ? certifyWith<Bulk, true, false, false>(sums, line, shift, count, k, lo, hi, target)
              : certifyWith<Bulk, false, false, false>(sums, line, shift, count, k, lo, hi, target);
}

#if KESTA_SSE2
template <bool kText, bool kExact, bool kPrefix>
struct Sse2Bulk {
  static constexpr bool kVector = false;  // its blocks cost more than the plain tail
  static size_t run(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                    const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target,
                    int32_t* pending) {
    return certifyRowSse2<kText, kExact, kPrefix>(sums, line, shift, count, k, lo, hi, target,
                                                 pending);
  }
};
#endif

#if KESTA_ENHANCE_DOUBLE_LANES
template <bool kText, bool kExact, bool kPrefix>
struct VectorBulk {
  static constexpr bool kVector = true;
  static size_t run(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                    const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target,
                    int32_t* pending) {
    return certifyRowVector<kText, kExact, kPrefix>(sums, line, shift, count, k, lo, hi,
                                                   target, pending);
  }
};
#endif

}  // namespace

int32_t CertifyRow_C(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                     const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target) {
  return certifyAny<PlainBulk>(sums, line, shift, count, k, lo, hi, target);
}

#if KESTA_SSE2
int32_t CertifyRow_SSE2(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                        const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target) {
  return certifyAny<Sse2Bulk>(sums, line, shift, count, k, lo, hi, target);
}
#endif

#if KESTA_ENHANCE_DOUBLE_LANES
int32_t CertifyRow_Vector(const RowSums& sums, const int32_t* line, unsigned shift,
                          size_t count, const RowConstants& k, int32_t* lo, int32_t* hi,
                          int32_t* target) {
  return certifyAny<VectorBulk>(sums, line, shift, count, k, lo, hi, target);
}
#endif

// ---------------------------------------------------------------------------------------------
// Capped rows (point 7): where the call's maxGain is at most the least gain any window can
// have, the output is m + maxGain·(value − m), truncated and clamped, or for a degenerate
// window the text's "not written" and the image's value.

namespace {

// Window i's sum, its sum of squares (kExact) or T1 (else), as certifyRowFrom reads them.
template <bool kText, bool kExact, bool kPrefix>
inline bool degenerateWindow(const RowSums& r, size_t i, double s, double n) {
  if (kText) return s == 0.0;
  if (!kExact) return r.t1[i] == 0.0;
  const double s2 = windowSum2<kPrefix>(r, i);
  return n * s2 - s * s == 0.0;  // D, exact
}

// kIntClamp: |maxGain| ≤ 2²², so |r| ≤ 255 + 2²²·255 < 2³¹ and r may be truncated to an int
// first and clamped after, which is the same channel (an r ≥ 255 truncates to 255 or more, an
// r ≤ 0 to 0 or less) and one saturating instruction on ARM instead of two compares.
template <bool kText, bool kExact, bool kPrefix, bool kIntClamp>
void cappedRowFrom(size_t i, const RowSums& sums, const int32_t* __restrict line,
                   unsigned shift, size_t count, double n, double maxGain,
                   int32_t* __restrict out, int32_t* __restrict target) {
  const RowSums r = sums;
  const unsigned by = kText ? 0u : shift;
  for (; i < count; ++i) {
    const double s = windowSum<kPrefix>(r, i);
    const uint32_t byte = (static_cast<uint32_t>(line[i]) >> by) & 0xFFu;
    if (degenerateWindow<kText, kExact, kPrefix>(r, i, s, n)) {
      if (!kText) out[i] = static_cast<int32_t>(byte);
      continue;
    }
    const double m = kText ? s / n / n : s / n;
    const double rr = m + maxGain * (static_cast<double>(byte) - m);
    int32_t o;
    if (kIntClamp) {
      const int32_t t = static_cast<int32_t>(rr);
      o = t < 0 ? 0 : t > 255 ? 255 : t;
    } else {
      o = clampedChannel(rr);
    }
    if (kText) {
      target[i] = static_cast<int32_t>(0xFF000000u | static_cast<uint32_t>(o) * 0x010101u);
    } else {
      out[i] = o;
    }
  }
}

#if KESTA_ENHANCE_CAPPED_VECTOR
// Lane conversions and selects, per ISA where the vector types fall short: SSE2 has int32 to
// double and the truncation back (it has no 64-bit integer conversions), A64 NEON the widening
// ones; min and max as the plain row's selects (no operand is a NaN; NEON's may differ in the
// sign of a zero, which the truncation does not see).
inline F64x2 doublesOf(I32x4 v, int half) {
#if KESTA_SSE2
  const __m128i w = bitCast<__m128i>(v);
  return bitCast<F64x2>(_mm_cvtepi32_pd(half == 0 ? w : _mm_shuffle_epi32(w, 0x0E)));
#else
  return toDoubles(v, half);
#endif
}

inline I32x4 int32sOf(F64x2 a, F64x2 b) {
#if KESTA_SSE2
  return bitCast<I32x4>(_mm_unpacklo_epi64(_mm_cvttpd_epi32(bitCast<__m128d>(a)),
                                           _mm_cvttpd_epi32(bitCast<__m128d>(b))));
#else
  return lowHalves(__builtin_convertvector(a, I64x2), __builtin_convertvector(b, I64x2));
#endif
}

inline F64x2 clampLanes(F64x2 r, F64x2 low, F64x2 high) {
#if KESTA_SSE2
  return bitCast<F64x2>(_mm_min_pd(_mm_max_pd(bitCast<__m128d>(r), bitCast<__m128d>(low)),
                                   bitCast<__m128d>(high)));
#else
  return minLanes(maxLanes(r, low), high);
#endif
}

template <bool kText, bool kExact, bool kPrefix>
size_t cappedRowVector(const RowSums& sums, const int32_t* __restrict line, unsigned shift,
                       size_t count, double n, double maxGain, int32_t* __restrict out,
                       int32_t* __restrict target) {
  const F64x2 vn = {n, n};
  const F64x2 vg = {maxGain, maxGain};
  const F64x2 zero = {0.0, 0.0};
  const F64x2 top = {255.0, 255.0};
  const I32x4 opaque = {-0x1000000, -0x1000000, -0x1000000, -0x1000000};  // 0xFF000000
  const unsigned by = kText ? 0u : shift;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    F64x2 sum[2];
    I32x4 flat;  // degenerate windows
    if (kPrefix) {
      const I32x4 d = bitCast<I32x4>(load<U32x4>(sums.prefix + i + sums.side) -
                                     load<U32x4>(sums.prefix + i));
      sum[0] = doublesOf(d, 0);
      sum[1] = doublesOf(d, 1);
      if (kText) flat = d == 0;
    } else {
      sum[0] = load<F64x2>(sums.s + i);
      sum[1] = load<F64x2>(sums.s + i + 2);
      if (kText) flat = lowHalves(sum[0] == zero, sum[1] == zero);
    }
    if (!kText) {
      F64x2 dd[2];
      for (int h = 0; h < 2; ++h) {
        const size_t j = i + 2 * static_cast<size_t>(h);
        if (!kExact) {
          dd[h] = load<F64x2>(sums.t1 + j);
        } else {
          F64x2 s2;
          if (kPrefix) {
            const I32x4 d2 = bitCast<I32x4>(load<U32x4>(sums.prefix2 + i + sums.side) -
                                            load<U32x4>(sums.prefix2 + i));
            s2 = doublesOf(d2, h);
          } else {
            s2 = load<F64x2>(sums.s2 + j);
          }
          dd[h] = vn * s2 - sum[h] * sum[h];
        }
      }
      flat = lowHalves(dd[0] == zero, dd[1] == zero);
    }
    const I32x4 bytes = bitCast<I32x4>((load<U32x4>(line + i) >> by) & 0xFFu);
    F64x2 r[2];
    for (int h = 0; h < 2; ++h) {
      const F64x2 m = kText ? sum[h] / vn / vn : sum[h] / vn;
      r[h] = clampLanes(m + vg * (doublesOf(bytes, h) - m), zero, top);
    }
    const I32x4 o = int32sOf(r[0], r[1]);
    if (kText) {
      const I32x4 gray = opaque | o | (o << 8) | (o << 16);
      const I32x4 old = load<I32x4>(target + i);
      store(target + i, (old & flat) | (gray & ~flat));
    } else {
      store(out + i, (bytes & flat) | (o & ~flat));
    }
  }
  return i;
}
#endif

template <bool kText, bool kExact, bool kPrefix>
void cappedWith(bool vector, const RowSums& sums, const int32_t* line, unsigned shift,
                size_t count, double n, double maxGain, int32_t* out, int32_t* target) {
  size_t i = 0;
#if KESTA_ENHANCE_CAPPED_VECTOR
  if (vector) {
    i = cappedRowVector<kText, kExact, kPrefix>(sums, line, shift, count, n, maxGain, out,
                                                 target);
  }
#else
  (void)vector;
#endif
  if (i == count) return;
  if (std::fabs(maxGain) <= 0x1p22) {
    cappedRowFrom<kText, kExact, kPrefix, true>(i, sums, line, shift, count, n, maxGain, out,
                                                target);
  } else {
    cappedRowFrom<kText, kExact, kPrefix, false>(i, sums, line, shift, count, n, maxGain, out,
                                                 target);
  }
}

void cappedAny(bool vector, const RowSums& sums, const int32_t* line, unsigned shift,
               size_t count, double n, double maxGain, int32_t* out, int32_t* target) {
  const bool text = target != nullptr;
  if (sums.prefix != nullptr) {
    if (text) {
      cappedWith<true, true, true>(vector, sums, line, shift, count, n, maxGain, out, target);
    } else {
      cappedWith<false, true, true>(vector, sums, line, shift, count, n, maxGain, out, target);
    }
  } else if (sums.t1 == nullptr) {
    if (text) {
      cappedWith<true, true, false>(vector, sums, line, shift, count, n, maxGain, out, target);
    } else {
      cappedWith<false, true, false>(vector, sums, line, shift, count, n, maxGain, out, target);
    }
  } else if (text) {
    cappedWith<true, false, false>(vector, sums, line, shift, count, n, maxGain, out, target);
  } else {
    cappedWith<false, false, false>(vector, sums, line, shift, count, n, maxGain, out, target);
  }
}

}  // namespace

void CappedRow_C(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                 double n, double maxGain, int32_t* out, int32_t* target) {
  cappedAny(false, sums, line, shift, count, n, maxGain, out, target);
}

#if KESTA_ENHANCE_CAPPED_VECTOR
void CappedRow_Vector(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                      double n, double maxGain, int32_t* out, int32_t* target) {
  cappedAny(true, sums, line, shift, count, n, maxGain, out, target);
}
#endif

// ---------------------------------------------------------------------------------------------
// The rows the engine runs: the SSE2 ones where the target has SSE2, else the vector-type ones
// (the certificate only where there are double lanes), else the plain ones.

#if KESTA_SSE2
#define KESTA_ENHANCE_SLIDE SlideDownRow_SSE2
#define KESTA_ENHANCE_PREFIX prefixSumsSse2
#define KESTA_ENHANCE_BULK Sse2Bulk
#define KESTA_ENHANCE_ROWS "slide=sse2 prefix=sse2 certify=sse2 capped=vector"
#elif KESTA_ENHANCE_DOUBLE_LANES
#define KESTA_ENHANCE_SLIDE SlideDownRow_Vector
#define KESTA_ENHANCE_PREFIX prefixSumsVector
#define KESTA_ENHANCE_BULK VectorBulk
#define KESTA_ENHANCE_ROWS "slide=vector prefix=vector certify=vector capped=vector"
#else
#define KESTA_ENHANCE_SLIDE SlideDownRow_Vector
#define KESTA_ENHANCE_PREFIX prefixSumsVector
#define KESTA_ENHANCE_BULK PlainBulk
#define KESTA_ENHANCE_ROWS "slide=vector prefix=vector certify=c capped=c"
#endif

const char* enhanceRows() { return KESTA_ENHANCE_ROWS; }

namespace {

// Column sums to window sums, then the capped row (see CappedRow_C): the text needs no sums
// of squares, the image them only for its zero test.
template <bool kText>
void slideAndCap(const Windows& w, const uint32_t* col, const uint32_t* col2, uint32_t* prefix,
                 uint32_t* prefix2, double* s, double* s2, double* t1, const int32_t* line,
                 unsigned shift, size_t count, double maxGain, int32_t* out, int32_t* target) {
  constexpr bool kVector = KESTA_ENHANCE_CAPPED_VECTOR != 0;
  const size_t side = static_cast<size_t>(w.side);
  RowSums sums;
  if (w.narrow) {
    const size_t last = count + side - 1;  // columns 0 .. last − 1 are read
    KESTA_ENHANCE_PREFIX(col, last, prefix);
    if (!kText) KESTA_ENHANCE_PREFIX(col2, last, prefix2);
    sums.prefix = prefix;
    sums.prefix2 = prefix2;
    sums.side = side;
    cappedWith<kText, true, true>(kVector, sums, line, shift, count, w.n, maxGain, out, target);
    return;
  }
  int64_t a = 0;
  int64_t b = 0;
  for (size_t j = 0; j < side; ++j) {
    a += col[j];
    if (!kText) b += col2[j];
  }
  for (size_t i = 0; i < count; ++i) {
    s[i] = static_cast<double>(a);
    a += static_cast<int64_t>(col[i + side]) - col[i];
    if (!kText) {
      s2[i] = static_cast<double>(b);
      b += static_cast<int64_t>(col2[i + side]) - col2[i];
    }
  }
  sums.s = s;
  sums.s2 = s2;
  if (kText || w.exact) {
    cappedWith<kText, true, false>(kVector, sums, line, shift, count, w.n, maxGain, out, target);
    return;
  }
  for (size_t i = 0; i < count; ++i) t1[i] = spreadT1(s[i], s2[i], w.n, w.invN, false);
  sums.t1 = t1;
  cappedWith<kText, false, false>(kVector, sums, line, shift, count, w.n, maxGain, out, target);
}

// Column sums to window sums, then the certificate (see CertifyRow_C). The image passes no
// target.
template <bool kText>
int32_t slideAndCertify(const Windows& w, const uint32_t* col, const uint32_t* col2,
                        uint32_t* prefix, uint32_t* prefix2, double* s, double* s2, double* t1,
                        const int32_t* line, unsigned shift, size_t count,
                        const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target) {
  const size_t side = static_cast<size_t>(w.side);
  RowSums sums;
  if (w.narrow) {
    const size_t last = count + side - 1;  // columns 0 .. last − 1 are read
    KESTA_ENHANCE_PREFIX(col, last, prefix);
    KESTA_ENHANCE_PREFIX(col2, last, prefix2);
    sums.prefix = prefix;
    sums.prefix2 = prefix2;
    sums.side = side;
    return certifyWith<KESTA_ENHANCE_BULK, kText, true, true>(sums, line, shift, count, k, lo, hi,
                                                              target);
  }
  // 64-bit running sums, exact as doubles.
  int64_t a = 0;
  int64_t b = 0;
  for (size_t j = 0; j < side; ++j) {
    a += col[j];
    b += col2[j];
  }
  for (size_t i = 0; i < count; ++i) {
    s[i] = static_cast<double>(a);
    s2[i] = static_cast<double>(b);
    a += static_cast<int64_t>(col[i + side]) - col[i];
    b += static_cast<int64_t>(col2[i + side]) - col2[i];
  }
  sums.s = s;
  sums.s2 = s2;
  if (w.exact) {
    return certifyWith<KESTA_ENHANCE_BULK, kText, true, false>(sums, line, shift, count, k, lo,
                                                               hi, target);
  }
  for (size_t i = 0; i < count; ++i) t1[i] = spreadT1(s[i], s2[i], k.n, k.invN, false);
  sums.t1 = t1;
  return certifyWith<KESTA_ENHANCE_BULK, kText, false, false>(sums, line, shift, count, k, lo, hi,
                                                               target);
}

// ---------------------------------------------------------------------------------------------
// Text enhancement.

// Literal recomputation of one position: the exported statistics and the chain as written.
inline int32_t textPixelLiteral(const int32_t* src, int width, int64_t x, int64_t y, int radius,
                                int32_t side, double maxGain, bool* written) {
  EnhanceWindow w;
  w.left = static_cast<int32_t>(x - radius);
  w.top = static_cast<int32_t>(y - radius);
  w.width = side;
  w.height = side;
  const double m = GetAvgOfWordEnhance(&w, width, src);
  const double v = GetVarianceOfWordEnhance(&w, m, width, src);
  *written = v != 0.0;
  if (!*written) return 0;
  double gain = 150.0 / std::sqrt(v);
  if (gain > maxGain) gain = maxGain;
  const double p = static_cast<double>(src[y * width + x] & 0xFF);
  const double r = m + gain * (p - m);
  const int32_t o = toChannel(r);
  return ARGB(255, o, o, o);
}

// Whether the text's means come from a table (point 1): it pays where its 255·N + 1 entries,
// each two divisions to build, are few beside the windows, and then it is small enough to stay
// in cache.
}  // namespace

bool textMeanTable(int width, int height, int radius) {
  const Span xs = handled(width, radius);
  const Span ys = handled(height, radius);
#if !KESTA_SSE2
  return false;  // only the SSE2 row reads it; elsewhere two divisions cost fewer instructions
#endif
  if (radius <= 0 || xs.count == 0 || ys.count == 0) return false;
  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  const uint64_t entries = static_cast<uint64_t>(255 * side * side + 1);
  return entries <= kTableEntries && entries * kTableShare <=
         static_cast<uint64_t>(xs.count) * static_cast<uint64_t>(ys.count);
}

bool wordEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                     int maxGain, Margin& margin) {
  const Span xs = handled(width, radius);
  const Span ys = handled(height, radius);
  // Radius 0: the 1×1 window's variance about its own value is 0.0, nothing is written. A
  // negative radius lies outside the contract: nothing is handled either.
  if (xs.count == 0 || ys.count == 0 || radius <= 0) return true;
  const Windows k = windowsFor(radius, margin);
  const int32_t side = static_cast<int32_t>(k.side);  // ≤ width − 1 here
  const double g = static_cast<double>(maxGain);
  const size_t w = static_cast<size_t>(width);

  if (k.side > margin.columnSideLimit) {
    for (int64_t y = ys.first; y < ys.first + ys.count; ++y) {
      for (int64_t x = xs.first; x < xs.first + xs.count; ++x) {
        bool written = false;
        const int32_t out = textPixelLiteral(src, width, x, y, radius, side, g, &written);
        if (written) dst[y * width + x] = out;
      }
    }
    return true;
  }

  const size_t count = static_cast<size_t>(xs.count);
  // Point 7: a maxGain that no window's gain falls below caps every window.
  const bool capped = g <= textLeastGain(k.n);
  const bool table = !capped && textMeanTable(width, height, radius);
  const size_t entries = table ? static_cast<size_t>(255 * k.side * k.side + 1) : 0;
  Scratch scratch;
  if (!scratch.allocate(4 * Scratch::bytesFor<uint32_t>(w) +
                        3 * Scratch::bytesFor<double>(count) +
                        2 * Scratch::bytesFor<int32_t>(count) +
                        (table ? Scratch::bytesFor<double>(2 * entries) : 0))) {
    return false;
  }
  uint32_t* const col = scratch.take<uint32_t>(w);
  uint32_t* const col2 = scratch.take<uint32_t>(w);
  uint32_t* const prefix = scratch.take<uint32_t>(w);
  uint32_t* const prefix2 = scratch.take<uint32_t>(w);
  double* const rowS = scratch.take<double>(count);
  double* const rowS2 = scratch.take<double>(count);
  double* const rowT1 = scratch.take<double>(count);
  int32_t* const rowLo = scratch.take<int32_t>(count);
  int32_t* const rowHi = scratch.take<int32_t>(count);
  double* const meanTable = table ? scratch.take<double>(2 * entries) : nullptr;
  RowConstants rk;
  rk.n = k.n;
  rk.invN = k.invN;
  const double c = 150.0 * k.n;  // exact: 150·N < 2⁴⁰
  rk.cLow = c * k.lowF;
  rk.cHigh = c * k.highF;
  rk.maxGain = g;
  rk.meanTable = meanTable;
  if (table) {
    for (size_t sum = 0; sum < entries; ++sum) {
      // textSpread's operations on the exact double S.
      const double q1 = static_cast<double>(sum) / k.n;
      const double m = q1 / k.n;
      const double e = q1 - m;
      meanTable[2 * sum] = m;
      meanTable[2 * sum + 1] = k.n * (e * e);
    }
  }

  startColumns(src, w, k.side, 0, col, col2);
  for (int64_t y = ys.first; y < ys.first + ys.count; ++y) {
    if (y > ys.first) {
      // The capped text needs no sums of squares.
      KESTA_ENHANCE_SLIDE(src + static_cast<size_t>(y + radius) * w,
                          src + static_cast<size_t>(y - radius - 1) * w, w, 0, col,
                          capped ? nullptr : col2);
    }
    const size_t first = static_cast<size_t>(y) * w + static_cast<size_t>(xs.first);
    int32_t* const target = dst + first;
    if (capped) {
      slideAndCap<true>(k, col, col2, prefix, prefix2, rowS, rowS2, rowT1, src + first, 0, count,
                        g, nullptr, target);
      continue;
    }
    const int32_t pending = slideAndCertify<true>(k, col, col2, prefix, prefix2, rowS, rowS2,
                                                  rowT1, src + first, 0, count, rk, rowLo,
                                                  rowHi, target);
    if (pending == 0) continue;
    for (size_t i = 0; i < count; ++i) {
      if (rowLo[i] == rowHi[i]) continue;
      ++margin.fallbacks;
      bool written = false;
      const int32_t out = textPixelLiteral(src, width, xs.first + static_cast<int64_t>(i), y,
                                           radius, side, g, &written);
      if (written) target[i] = out;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Image enhancement.

namespace {

// Whole-picture variances GV[c], literally: the three sums of each statistics function in one
// pass, each accumulator taking its terms in the literal order.
inline void pictureVariances(const int32_t* src, int width, int height, double gv[3]) {
  // The count is the 32-bit product, as the statistics functions form it.
  const int32_t n32 = static_cast<int32_t>(static_cast<uint32_t>(height) *
                                           static_cast<uint32_t>(width));
  const double n = static_cast<double>(n32);
  const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Partial sums of integers in double are exact: integer sums give the literal means.
  int64_t sum[3] = {0, 0, 0};
  for (size_t k = 0; k < total; ++k) {
    const int32_t p = src[k];
    sum[0] += red(p);
    sum[1] += green(p);
    sum[2] += blue(p);
  }
  const double m0 = static_cast<double>(sum[0]) / n;
  const double m1 = static_cast<double>(sum[1]) / n;
  const double m2 = static_cast<double>(sum[2]) / n;
  double q0 = 0.0;
  double q1 = 0.0;
  double q2 = 0.0;
  size_t k = 0;
#if KESTA_ENHANCE_CAPPED_VECTOR
  // Red and green side by side in two double lanes, blue in a lane of its own beside a zero:
  // each channel's sum still takes its terms one pixel after the other, as the literal loop.
  {
    const F64x2 meanRG = {m0, m1};
    const F64x2 meanB = {m2, 0.0};
    F64x2 sumRG = {0.0, 0.0};
    F64x2 sumB = {0.0, 0.0};
    const I32x4 none = {0, 0, 0, 0};
    for (; k + 4 <= total; k += 4) {
      const U32x4 words = load<U32x4>(src + k);
      const I32x4 r = bitCast<I32x4>((words >> 16) & 0xFFu);
      const I32x4 g = bitCast<I32x4>((words >> 8) & 0xFFu);
      const I32x4 b = bitCast<I32x4>(words & 0xFFu);
      const I32x4 rg[2] = {__builtin_shufflevector(r, g, 0, 4, 1, 5),
                           __builtin_shufflevector(r, g, 2, 6, 3, 7)};
      const I32x4 bz[2] = {__builtin_shufflevector(b, none, 0, 4, 1, 5),
                           __builtin_shufflevector(b, none, 2, 6, 3, 7)};
      for (int pair = 0; pair < 2; ++pair) {
        for (int half = 0; half < 2; ++half) {  // pixel k + 2·pair + half
          const F64x2 dRG = doublesOf(rg[pair], half) - meanRG;
          sumRG += dRG * dRG;
          const F64x2 dB = doublesOf(bz[pair], half) - meanB;
          sumB += dB * dB;
        }
      }
    }
    q0 = sumRG[0];
    q1 = sumRG[1];
    q2 = sumB[0];
  }
#endif
  for (; k < total; ++k) {
    const int32_t p = src[k];
    const double d0 = static_cast<double>(red(p)) - m0;
    const double d1 = static_cast<double>(green(p)) - m1;
    const double d2 = static_cast<double>(blue(p)) - m2;
    q0 += d0 * d0;
    q1 += d1 * d1;
    q2 += d2 * d2;
  }
  gv[0] = q0 / n;
  gv[1] = q1 / n;
  gv[2] = q2 / n;
}

inline int32_t channelOf(int32_t p, int c) {
  return c == 0 ? red(p) : c == 1 ? green(p) : blue(p);
}

// Literal recomputation of one channel of one position.
inline int32_t imageChannelLiteral(const int32_t* src, int width, int64_t x, int64_t y,
                                   int radius, int32_t side, double gv, double maxGain, int c) {
  EnhanceWindow w;
  w.left = static_cast<int32_t>(x - radius);
  w.top = static_cast<int32_t>(y - radius);
  w.width = side;
  w.height = side;
  const double lm = GetAvgOfImageEnhance(&w, width, src, c);
  const double lv = GetVarianceOfImageEnhance(&w, lm, width, src, c);
  const int32_t value = channelOf(src[y * width + x], c);
  if (lv == 0.0) return value;
  double gain = gv / std::sqrt(lv);
  if (gain > maxGain) gain = maxGain;
  const double r = lm + gain * (static_cast<double>(value) - lm);
  return toChannel(r);
}

}  // namespace

bool imageEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                      int maxGain, Margin& margin) {
  const Span xs = handled(width, radius);
  const Span ys = handled(height, radius);
  // No position: the picture's statistics alone, which leave no trace. A negative radius lies
  // outside the contract: nothing is handled either.
  if (xs.count == 0 || ys.count == 0 || radius < 0) return true;
  const Windows k = windowsFor(radius, margin);
  const int32_t side = static_cast<int32_t>(k.side);
  const double g = static_cast<double>(maxGain);
  const size_t w = static_cast<size_t>(width);

  double gv[3];
  pictureVariances(src, width, height, gv);

  if (k.side > margin.columnSideLimit) {
    for (int64_t y = ys.first; y < ys.first + ys.count; ++y) {
      for (int64_t x = xs.first; x < xs.first + xs.count; ++x) {
        int32_t out[3];
        for (int c = 0; c < 3; ++c) {
          out[c] = imageChannelLiteral(src, width, x, y, radius, side, gv[c], g, c);
        }
        dst[y * width + x] = ARGB(255, out[0], out[1], out[2]);
      }
    }
    return true;
  }

  const size_t count = static_cast<size_t>(xs.count);
  Scratch scratch;
  if (!scratch.allocate(12 * Scratch::bytesFor<uint32_t>(w) +
                        3 * 3 * Scratch::bytesFor<double>(count) +
                        3 * 2 * Scratch::bytesFor<int32_t>(count))) {
    return false;
  }
  struct Channel {
    uint32_t* col;
    uint32_t* col2;
    uint32_t* prefix;
    uint32_t* prefix2;
    double* s;
    double* s2;
    double* t1;
    int32_t* lo;
    int32_t* hi;
    unsigned shift;
    bool capped;
    RowConstants k;
  } ch[3];
  const double rootN = std::sqrt(k.n);
  for (int c = 0; c < 3; ++c) {
    Channel& h = ch[c];
    h.col = scratch.take<uint32_t>(w);
    h.col2 = scratch.take<uint32_t>(w);
    h.prefix = scratch.take<uint32_t>(w);
    h.prefix2 = scratch.take<uint32_t>(w);
    h.s = scratch.take<double>(count);
    h.s2 = scratch.take<double>(count);
    h.t1 = scratch.take<double>(count);
    h.lo = scratch.take<int32_t>(count);
    h.hi = scratch.take<int32_t>(count);
    h.shift = static_cast<unsigned>(16 - 8 * c);
    h.k.n = k.n;
    h.k.invN = k.invN;
    const double gain = gv[c] * rootN;  // GV·sqrt(N), within 2u
    h.k.cLow = gain * k.lowF;
    h.k.cHigh = gain * k.highF;
    h.k.maxGain = g;
    h.k.meanTable = nullptr;
    // Point 7, per channel: capped everywhere, its outputs need no certificate (hi is lo).
    h.capped = g <= imageLeastGain(gv[c]);
    if (h.capped) h.hi = h.lo;
    startColumns(src, w, k.side, h.shift, h.col, h.col2);
  }

  for (int64_t y = ys.first; y < ys.first + ys.count; ++y) {
    const size_t first = static_cast<size_t>(y) * w + static_cast<size_t>(xs.first);
    for (Channel& h : ch) {
      if (y > ys.first) {
        KESTA_ENHANCE_SLIDE(src + static_cast<size_t>(y + radius) * w,
                  src + static_cast<size_t>(y - radius - 1) * w, w, h.shift, h.col, h.col2);
      }
      if (h.capped) {
        slideAndCap<false>(k, h.col, h.col2, h.prefix, h.prefix2, h.s, h.s2, h.t1, src + first,
                           h.shift, count, g, h.lo, nullptr);
      } else {
        slideAndCertify<false>(k, h.col, h.col2, h.prefix, h.prefix2, h.s, h.s2, h.t1,
                               src + first, h.shift, count, h.k, h.lo, h.hi, nullptr);
      }
    }

    // Every handled pixel is written; where some channel's ends disagree it is redone below.
    int32_t* __restrict target = dst + first;
    const int32_t* __restrict lo0 = ch[0].lo;
    const int32_t* __restrict lo1 = ch[1].lo;
    const int32_t* __restrict lo2 = ch[2].lo;
    const int32_t* __restrict hi0 = ch[0].hi;
    const int32_t* __restrict hi1 = ch[1].hi;
    const int32_t* __restrict hi2 = ch[2].hi;
    int32_t pending = 0;
    for (size_t i = 0; i < count; ++i) {
      pending |= (lo0[i] ^ hi0[i]) | (lo1[i] ^ hi1[i]) | (lo2[i] ^ hi2[i]);
      target[i] = static_cast<int32_t>(0xFF000000u | (static_cast<uint32_t>(lo0[i]) << 16) |
                                       (static_cast<uint32_t>(lo1[i]) << 8) |
                                       static_cast<uint32_t>(lo2[i]));
    }
    if (pending == 0) continue;
    for (size_t i = 0; i < count; ++i) {
      int32_t out[3] = {lo0[i], lo1[i], lo2[i]};
      bool redone = false;
      for (int c = 0; c < 3; ++c) {
        if (ch[c].lo[i] == ch[c].hi[i]) continue;
        ++margin.fallbacks;
        out[c] = imageChannelLiteral(src, width, xs.first + static_cast<int64_t>(i), y, radius,
                                     side, gv[c], g, c);
        redone = true;
      }
      if (redone) target[i] = ARGB(255, out[0], out[1], out[2]);
    }
  }
  return true;
}

}  // namespace kesta::enhance
