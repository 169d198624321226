// The engine behind both enhancements: window sums that slide in O(1) per pixel, and a
// certificate that reproduces every bit of the literal per-window computation.
//
// Why the result is exact
// -----------------------
// Per window the literal code computes, with N = side² and v the window's values:
//   text:  m = (Σv / N) / N,  Q = Σ fl(fl(v − m)²) in row-major order,  vv = (Q / N) / N,
//          gain = min(150 / sqrt(vv), maxGain),  r = m + gain × (p − m);
//   image: m = Σv / N,        Q as above,                             LV = Q / N,
//          gain = min(GV / sqrt(LV), maxGain),   r = m + gain × (value − m);
// then trunc, clamp to 0..255.
//
// 1. Means. Every partial sum of the integers v in double is an exact integer (< 2^40), so the
//    literal sum equals the integer window sum S and m is computed from S with the same
//    divisions: bit for bit the literal mean. For the text at small radii on large pictures,
//    m and N·(fl(S/N) − m)² are computed once per possible S (0 .. 255·N) with those very
//    operations and looked up: the same doubles, two divisions fewer per window.
// 2. Zero tests, exact from integers. Text (radius ≥ 1): vv is 0.0 exactly when S = 0; a window
//    with S > 0 either holds two different values or one value c > 0, and m ≤ c / N·(1+2⁻⁵²) < c,
//    so some term is non-zero (and no term underflows: |v − m| > 2⁻⁹⁰). Image: LV is 0.0 exactly
//    when all values are equal (then m is that value and every term is 0), i.e. D = N·S2 − S² = 0.
// 3. The rest of the chain is monotone in Q: division, sqrt, the gain's division (decreasing),
//    the cap, the product with the fixed d = fl(p − m), the addition of m, truncation and clamp
//    are all monotone (rounding to nearest is monotone). So if the literal gain is known to lie
//    in [gLo, gHi], the literal output lies between the outputs computed at gLo and at gHi with
//    the very same operations; where those agree, they are the literal output.
// 4. Bracket of Q. With A = Σ(v − m)² exactly, each term is (v − m)²(1+θ), |θ| ≤ 3.0001u
//    (u = 2⁻⁵³: one subtraction, one product), and the sequential sum of N non-negative terms
//    adds at most N − 1 further factors (1 ± u): Q/A ∈ [(1−u)^(N+2), (1+u)^(N+2)], within
//    1.000001·(N + 2)u of 1 for N < 2³¹. A itself follows from integers:
//      A = D/N + N·(S/N − m)²,  D = N·S2 − S² ≥ 0,
//    both terms non-negative. We evaluate T1 = D/N to 4.1u (D exact: in double while
//    N·S2 < 2⁵³, i.e. N ≤ 372,181; beyond that by the exact split S = qN + rem, see
//    largeSpread) and, for the text mean, T2 = N·(fl(S/N) − m)² to 6.3u (fl(S/N) − m loses at
//    most a factor N/(N−1) ≤ 9/8 to cancellation). For the image mean T2 ≤ N·(u·255)² while
//    A ≥ (N−1)/N, so T2 is dropped and its N·u·2⁻³⁶ relative weight joins the margin.
//    Hence Q ∈ Â·[1 − εQ, 1 + εQ] with εQ = 2(N + 8)u, which covers all of the above plus the
//    two roundings of forming the bracket (qBracket; tested directly on random windows).
// 5. Bracket of the gain, with one square root and one division instead of evaluating the
//    whole chain twice: the literal gain is 150N/sqrt(Q) (text) or GV·sqrt(N)/sqrt(Q) (image)
//    times (1 ± 3.01u) for its own roundings, and sqrt halves εQ. Ours (gainBracket) is
//    ρ·fl(C·(1 ∓ η)) with ρ = fl32(1/fl32(sqrt(fl32(Â)))) within 2.5·2⁻²⁴(1 + 2⁻²⁰) of
//    1/sqrt(Â), C being exact (150N) or within 2u (fl(GV·fl(sqrt N))), and three roundings
//    of forming the ends. So the literal gain lies in the bracket with
//    η = (N + 24)u + 3·2⁻²⁴ (gainMargin), which leaves ≥ 7u to spare.
//    Single precision makes the root and the reciprocal four lanes wide; the wider bracket
//    costs a fallback where r falls within about 2·10⁻⁷·|r| of an integer.
// 6. The cap needs no care of its own: where both ends are capped the gain is maxGain
//    exactly. Where the two outputs differ, that pixel (channel) is recomputed literally with
//    the exported variance function: the fallback. On photos and random pictures that is
//    under 10⁻⁵ of the pixels (the benchmark reports the rate).
//
// The policy decides the margin's width and counts fallbacks: the library uses ExactMargin;
// tests widen the margin enormously so that the fallback runs on thousands of pixels.
//
// Layout of the work: per row, column sums slide down (integers), prefix sums of them give
// every window sum, and the certificate runs across the row: in SSE2 where the target has it
// (the same IEEE operations lane by lane, so the bits match the plain loop on every ABI),
// the plain loop elsewhere and for the tails.
//
// Integer ranges: column sums of v² over side rows fit uint32 for side ≤ 66,051, which every
// picture of at most 2³¹ − 1 pixels with a handled position satisfies ((side + 1)² ≤ pixels);
// larger windows take the literal path. Window sums are exact doubles (S < 2⁴⁰, S2 < 2⁴⁸).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "enhance/window_stats.h"
#include "pixel/pixel.h"
#include "pixel/scratch.h"

namespace kesta::enhance {

constexpr double kUnit = 0x1p-53;  // unit roundoff of double

// Lower bound put on Â in the row loops, far below any non-zero Â.
constexpr double kFloor = 0x1p-100;

// Largest window side whose column sums of squares fit uint32.
constexpr int64_t kColumnSideLimit = 66051;

// The text's mean table is built when the windows number at least this many times its entries
// and it has at most kTableEntries (256 KiB, radius 3 at most): a larger one misses the cache.
constexpr uint64_t kTableShare = 32;
constexpr uint64_t kTableEntries = 16384;

// N·S2 ≤ N²·255² < 2⁵³ for every window of at most this many pixels: D is then exact in double.
constexpr int64_t kExactSpreadCount = 372181;
static_assert(kExactSpreadCount * kExactSpreadCount * 65025 < (int64_t{1} << 53), "");
static_assert((kExactSpreadCount + 1) * (kExactSpreadCount + 1) * 65025 >= (int64_t{1} << 53), "");

// The library's policy: the proven margin, nothing counted.
struct ExactMargin {
  static constexpr double widen() { return 1.0; }
  static constexpr int64_t columnSideLimit() { return kColumnSideLimit; }
  void fallback() {}
};

// Literal conversion of r to an output channel: truncation toward zero, then 0..255. Values
// beyond int range saturate (as a Java cast would) instead of being undefined; after the
// clamp that is the same as clamping first.
inline int32_t toChannel(double r) {
  if (r >= 255.0) return 255;
  if (r > 0.0) return static_cast<int32_t>(r);
  return 0;
}

// Relative half-width of the bracket of Q around Â (point 4).
inline double qMargin(double n) { return 2.0 * (n + 8.0) * kUnit; }

// Relative half-width of the bracket of the gain (point 5): the double part of the chain,
// plus 3·2⁻²⁴ for the single-precision square root and reciprocal.
inline double gainMargin(double n) { return (n + 24.0) * kUnit + 0x1.8p-23; }

inline void qBracket(double aHat, double n, double* lo, double* hi) {
  const double e = qMargin(n);
  *lo = aHat * (1.0 - e);
  *hi = aHat * (1.0 + e);
}

// 1 / sqrt(Â) to within 2.5·2⁻²⁴(1 + 2⁻²⁰) (point 5): Â rounded to float (2⁻²⁴, halved by the
// root), the float root and reciprocal (2⁻²⁴ each, correctly rounded on every ABI; every value
// is a normal float: 2⁻¹⁰⁰ ≤ Â < 2⁴⁸).
inline double reciprocalRoot(double aHat) {
  const float root = std::sqrt(static_cast<float>(aHat));
  return static_cast<double>(1.0f / root);
}

// The ends of the gain bracket (point 5), before the cap: cLow = fl(C·(1 − η)),
// cHigh = fl(C·(1 + η)).
inline void gainBracket(double cLow, double cHigh, double aHat, double* gLo, double* gHi) {
  const double rho = reciprocalRoot(aHat);
  *gLo = rho * cLow;
  *gHi = rho * cHigh;
}

// D/N for the windows beyond kExactSpreadCount, exact integers only: S = qN + rem gives
// D = N·E − rem² with E = S2 − q(S + rem), 0 ≤ E < 2⁴⁸, 0 ≤ rem < N. Returns 0.0 exactly when
// D = 0 (then rem = 0 and E = 0), otherwise T1 to within 4.1u.
inline double largeSpread(int64_t s, int64_t s2, int64_t n, double invN) {
  const int64_t q = s / n;
  const int64_t rem = s - q * n;
  const int64_t e = s2 - q * (s + rem);
  if (e < 2 * n) {
    // N·E < 2N² < 2⁶³: D exact in 64 bits.
    const int64_t d = n * e - rem * rem;
    return static_cast<double>(d) * invN;
  }
  // rem²/N < N ≤ E/2: no cancellation worth more than a factor 2.
  const double r = static_cast<double>(rem);
  return static_cast<double>(e) - r * (r * invN);
}

// T1 = D/N to within 4.1u; 0.0 exactly when D = 0 (a uniform window).
inline double spreadT1(double s, double s2, double n, double invN, bool exact) {
  if (exact) return (n * s2 - s * s) * invN;
  return largeSpread(static_cast<int64_t>(s), static_cast<int64_t>(s2), static_cast<int64_t>(n),
                     invN);
}

// Â for the text mean m = (S/N)/N: T1 + N·(fl(S/N) − m)². The row loops form it with the same
// operations.
inline double textSpread(double s, double s2, double n, double invN, bool exact) {
  const double q1 = s / n;
  const double m = q1 / n;
  const double e = q1 - m;
  return spreadT1(s, s2, n, invN, exact) + n * (e * e);
}

// Â for the image mean m = S/N: T1 alone.
inline double imageSpread(double s, double s2, double n, double invN, bool exact) {
  return spreadT1(s, s2, n, invN, exact);
}

// Handled positions of a picture for a radius: x, y from radius while < size − radius − 1.
struct Span {
  int64_t first = 0;
  int64_t count = 0;  // 0 when nothing is handled
};

inline Span handled(int size, int radius) {
  Span s;
  s.first = radius;
  const int64_t end = static_cast<int64_t>(size) - radius - 1;
  s.count = end > s.first ? end - s.first : 0;
  return s;
}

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

template <typename Policy>
Windows windowsFor(int radius, const Policy& policy) {
  Windows k;
  k.side = 2 * static_cast<int64_t>(radius) + 1;
  const int64_t n = k.side * k.side;
  k.n = static_cast<double>(n);
  k.invN = 1.0 / k.n;
  k.exact = n <= kExactSpreadCount;
  k.narrow = n <= 33025;  // 33,025 · 255² < 2³¹
  const double eta = gainMargin(k.n) * policy.widen();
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

// Slide the column sums down one row: `in` enters, `out` leaves. Unsigned wrap-around is exact
// since every true column sum is non-negative and fits.
inline void slideDown(const int32_t* __restrict in, const int32_t* __restrict out, size_t width,
                      unsigned shift, uint32_t* __restrict col, uint32_t* __restrict col2) {
  size_t x = 0;
#if defined(__SSE2__)
  // a² − b² in one multiply-add: the 16-bit pairs (a, b) and (a, −b) of each lane.
  const __m128i mask = _mm_set1_epi32(0xFF);
  const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
  for (; x + 4 <= width; x += 4) {
    const __m128i a =
        _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), by),
                      mask);
    const __m128i b = _mm_and_si128(
        _mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x)), by), mask);
    const __m128i bHigh = _mm_slli_epi32(b, 16);
    const __m128i squares = _mm_madd_epi16(_mm_or_si128(a, bHigh), _mm_sub_epi32(a, bHigh));
    __m128i* c = reinterpret_cast<__m128i*>(col + x);
    __m128i* c2 = reinterpret_cast<__m128i*>(col2 + x);
    _mm_storeu_si128(c, _mm_add_epi32(_mm_loadu_si128(c), _mm_sub_epi32(a, b)));
    _mm_storeu_si128(c2, _mm_add_epi32(_mm_loadu_si128(c2), squares));
  }
#endif
  for (; x < width; ++x) {
    const uint16_t a = static_cast<uint16_t>((static_cast<uint32_t>(in[x]) >> shift) & 0xFFu);
    const uint16_t b = static_cast<uint16_t>((static_cast<uint32_t>(out[x]) >> shift) & 0xFFu);
    col[x] += static_cast<uint32_t>(a) - b;
    col2[x] += static_cast<uint32_t>(static_cast<uint16_t>(a * a)) - static_cast<uint16_t>(b * b);
  }
}

// prefix[0] = 0, prefix[j + 1] = col[0] + … + col[j] modulo 2³², for j < n.
inline void prefixSums(const uint32_t* __restrict col, size_t n, uint32_t* __restrict prefix) {
  prefix[0] = 0;
  size_t j = 0;
  uint32_t acc = 0;
#if defined(__SSE2__)
  // Four lanes at a time: two shifted adds make the running sums of a vector, the carry adds
  // the sum of everything before it.
  __m128i carry = _mm_setzero_si128();
  for (; j + 4 <= n; j += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + j));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi32(v, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + j + 1), v);
    carry = _mm_shuffle_epi32(v, 0xFF);
  }
  acc = prefix[j];
#endif
  for (; j < n; ++j) {
    acc += col[j];
    prefix[j + 1] = acc;
  }
}

// One window's mean m and Â (textSpread / imageSpread's operations). A degenerate window
// (black for the text: S = 0; uniform for an image channel: D = 0) has Â = 0 and gets the
// floor, which marks it and keeps its lane finite: every other Â is at least 2⁻³³ (text:
// T2 ≥ (8/9)²/N; image: T1 ≥ 1/N).
template <bool kText, bool kExact>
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
  *a = spread > kFloor ? spread : kFloor;
}

// Points 3 and 5 for one window: the outputs at both ends of the gain bracket, clamped before
// the truncation (the same channel, and the conversion stays in int range). A degenerate
// window gives `degenerate` at both ends: -1 for the text (not written), the value itself for
// the image.
inline void bracketOne(double m, double a, double value, double cLow, double cHigh,
                       double maxGain, double degenerate, int32_t* lo, int32_t* hi) {
  double gLo = 0.0;
  double gHi = 0.0;
  gainBracket(cLow, cHigh, a, &gLo, &gHi);
  gLo = gLo > maxGain ? maxGain : gLo;
  gHi = gHi > maxGain ? maxGain : gHi;
  const double d = value - m;
  double rLo = m + gLo * d;
  double rHi = m + gHi * d;
  rLo = rLo > 0.0 ? rLo : 0.0;
  rLo = rLo < 255.0 ? rLo : 255.0;
  rHi = rHi > 0.0 ? rHi : 0.0;
  rHi = rHi < 255.0 ? rHi : 255.0;
  rLo = a == kFloor ? degenerate : rLo;
  rHi = a == kFloor ? degenerate : rHi;
  *lo = static_cast<int32_t>(rLo);
  *hi = static_cast<int32_t>(rHi);
}

// What certifyRow needs besides the row: the call's constants.
struct RowConstants {
  double n;
  double invN;
  double cLow;   // fl(C·(1 − η)), C = 150·N (text) or fl(GV·fl(sqrt N)) (image)
  double cHigh;  // fl(C·(1 + η))
  double maxGain;
  // Text, narrow windows only: per window sum S, {m, N·(fl(S/N) − m)²} as textSpread forms
  // them, or null. A lookup instead of two divisions per window: the same values.
  const double* meanTable;
};

// The window sums of a row. Narrow windows (kPrefix): prefix sums modulo 2³², each window sum
// the difference of two entries `side` apart (exact, being below 2³¹). Otherwise the sums as
// exact doubles and, beyond exact double range, T1.
struct RowSums {
  const uint32_t* prefix = nullptr;
  const uint32_t* prefix2 = nullptr;
  size_t side = 0;
  const double* s = nullptr;
  const double* s2 = nullptr;
  const double* t1 = nullptr;
};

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

#if defined(__SSE2__)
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

// moments and bracketOne, two doubles (four floats) at a time, op for op, and for the text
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

// The certificate for a row of windows: the window sums, the centre words `line`, the channel
// at `shift`; both ends of the output bracket into lo and hi. For the text (`target` not
// null) the pixels whose ends agree are written, black windows left alone. Returns non-zero
// when some window's ends differ.
template <bool kText, bool kExact, bool kPrefix>
int32_t certifyRow(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                   const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target) {
  int32_t pending = 0;
  size_t i = 0;
#if defined(__SSE2__)
  i = certifyRowSse2<kText, kExact, kPrefix>(sums, line, shift, count, k, lo, hi, target,
                                             &pending);
#endif
  for (; i < count; ++i) {
    double m = 0.0;
    double a = 0.0;
    moments<kText, kExact>(windowSum<kPrefix>(sums, i), kExact ? windowSum2<kPrefix>(sums, i) : 0.0,
                           kExact ? 0.0 : sums.t1[i], k.n, k.invN, &m, &a);
    const double value = static_cast<double>((static_cast<uint32_t>(line[i]) >> shift) & 0xFFu);
    bracketOne(m, a, value, k.cLow, k.cHigh, k.maxGain, kText ? -1.0 : value, lo + i, hi + i);
    pending |= lo[i] ^ hi[i];
    if (kText && lo[i] == hi[i] && lo[i] >= 0) {
      target[i] = static_cast<int32_t>(0xFF000000u | static_cast<uint32_t>(lo[i]) * 0x010101u);
    }
  }
  return pending;
}

// Column sums to window sums, then the certificate (see certifyRow).
template <bool kText>
int32_t slideAndCertify(const Windows& w, const uint32_t* col, const uint32_t* col2,
                        uint32_t* prefix, uint32_t* prefix2, double* s, double* s2, double* t1,
                        const int32_t* line, unsigned shift, size_t count,
                        const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target) {
  const size_t side = static_cast<size_t>(w.side);
  RowSums sums;
  if (w.narrow) {
    const size_t last = count + side - 1;  // columns 0 .. last − 1 are read
    prefixSums(col, last, prefix);
    prefixSums(col2, last, prefix2);
    sums.prefix = prefix;
    sums.prefix2 = prefix2;
    sums.side = side;
    return certifyRow<kText, true, true>(sums, line, shift, count, k, lo, hi, target);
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
  if (w.exact) return certifyRow<kText, true, false>(sums, line, shift, count, k, lo, hi, target);
  for (size_t i = 0; i < count; ++i) t1[i] = spreadT1(s[i], s2[i], k.n, k.invN, false);
  sums.t1 = t1;
  return certifyRow<kText, false, false>(sums, line, shift, count, k, lo, hi, target);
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
inline bool textMeanTable(int width, int height, int radius) {
  const Span xs = handled(width, radius);
  const Span ys = handled(height, radius);
#if !defined(__SSE2__)
  return false;  // only the vector loop reads it
#endif
  if (radius <= 0 || xs.count == 0 || ys.count == 0) return false;
  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  const uint64_t entries = static_cast<uint64_t>(255 * side * side + 1);
  return entries <= kTableEntries && entries * kTableShare <=
         static_cast<uint64_t>(xs.count) * static_cast<uint64_t>(ys.count);
}

template <typename Policy>
bool wordEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                     int maxGain, Policy& policy) {
  const Span xs = handled(width, radius);
  const Span ys = handled(height, radius);
  // Radius 0: the 1×1 window's variance about its own value is 0.0, nothing is written. A
  // negative radius lies outside the contract: nothing is handled either.
  if (xs.count == 0 || ys.count == 0 || radius <= 0) return true;
  const Windows k = windowsFor(radius, policy);
  const int32_t side = static_cast<int32_t>(k.side);  // ≤ width − 1 here
  const double g = static_cast<double>(maxGain);
  const size_t w = static_cast<size_t>(width);

  if (k.side > policy.columnSideLimit()) {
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
  const bool table = textMeanTable(width, height, radius);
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
      slideDown(src + static_cast<size_t>(y + radius) * w,
                src + static_cast<size_t>(y - radius - 1) * w, w, 0, col, col2);
    }
    const size_t first = static_cast<size_t>(y) * w + static_cast<size_t>(xs.first);
    int32_t* const target = dst + first;
    const int32_t pending = slideAndCertify<true>(k, col, col2, prefix, prefix2, rowS, rowS2,
                                                  rowT1, src + first, 0, count, rk, rowLo,
                                                  rowHi, target);
    if (pending == 0) continue;
    for (size_t i = 0; i < count; ++i) {
      if (rowLo[i] == rowHi[i]) continue;
      policy.fallback();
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
  for (size_t k = 0; k < total; ++k) {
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

template <typename Policy>
bool imageEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                      int maxGain, Policy& policy) {
  const Span xs = handled(width, radius);
  const Span ys = handled(height, radius);
  // No position: the picture's statistics alone, which leave no trace. A negative radius lies
  // outside the contract: nothing is handled either.
  if (xs.count == 0 || ys.count == 0 || radius < 0) return true;
  const Windows k = windowsFor(radius, policy);
  const int32_t side = static_cast<int32_t>(k.side);
  const double g = static_cast<double>(maxGain);
  const size_t w = static_cast<size_t>(width);

  double gv[3];
  pictureVariances(src, width, height, gv);

  if (k.side > policy.columnSideLimit()) {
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
    startColumns(src, w, k.side, h.shift, h.col, h.col2);
  }

  for (int64_t y = ys.first; y < ys.first + ys.count; ++y) {
    const size_t first = static_cast<size_t>(y) * w + static_cast<size_t>(xs.first);
    for (Channel& h : ch) {
      if (y > ys.first) {
        slideDown(src + static_cast<size_t>(y + radius) * w,
                  src + static_cast<size_t>(y - radius - 1) * w, w, h.shift, h.col, h.col2);
      }
      slideAndCertify<false>(k, h.col, h.col2, h.prefix, h.prefix2, h.s, h.s2, h.t1,
                             src + first, h.shift, count, h.k, h.lo, h.hi, nullptr);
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
        policy.fallback();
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
