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
//    two roundings of forming the bracket (tested directly on random windows).
// 5. Bracket of the gain, with one square root and one division instead of evaluating the
//    whole chain twice: the literal gain is 150N/sqrt(Q) (text) or GV·sqrt(N)/sqrt(Q) (image)
//    times (1 ± 3.01u) for its own roundings, and sqrt halves εQ. Ours is
//    ρ·fl(C·(1 ∓ η)) with ρ = fl32(1/fl32(sqrt(fl32(Â)))) within 2.5·2⁻²⁴(1 + 2⁻²⁰) of
//    1/sqrt(Â), C being exact (150N) or within 2u (fl(GV·fl(sqrt N))), and three roundings
//    of forming the ends. So the literal gain lies in the bracket with
//    η = (N + 24)u + 3·2⁻²⁴ (gainMargin), which leaves ≥ 7u to spare.
//    Single precision makes the root and the reciprocal four lanes wide; the wider bracket
//    costs a fallback where r falls within about 2·10⁻⁷·|r| of an integer. No float here is
//    subnormal (2⁻¹⁰⁰ ≤ Â < 2⁴⁸, so the root lies in [2⁻⁵⁰, 2²⁴] and ρ in [2⁻²⁴, 2⁵⁰]), so
//    armv7's NEON, which flushes subnormals, would give the same bits; armv7 runs the plain
//    row anyway (its NEON has no double lanes, no root and no division), in VFP.
//    How much of η is slack: the pictures of EnhanceMargin (tests/test_enhance.cpp), built so
//    that r is an integer exactly with the gain below its cap, fail with no margin and need
//    at most a third of η at N = 9: the worst case needs both single roundings at a full half
//    ulp in the same direction, which the root and the reciprocal seldom are; the rest of η,
//    about two thirds at small N and the ≥ 7u above, is slack.
// 6. The cap needs no care of its own: where the low end is capped both are (ρ > 0 and
//    cHigh ≥ cLow), the gain is maxGain exactly. Where the two outputs differ, that pixel
//    (channel) is recomputed literally with the exported variance function: the fallback. On
//    photos and random pictures that is under 10⁻⁵ of the pixels (the benchmark reports the
//    rate).
// 7. A call-wide cap. Text: every value v and m lie in 0..255, so fl(v − m)² ≤ 65025 and,
//    rounding being monotone and each k·65025 representable, the k-th partial sum is at most
//    k·65025: Q ≤ 65025·N exactly; so vv ≤ fl(65025/N) and the literal
//    gain is at least fl(150/fl(sqrt(fl(65025/N)))) (textLeastGain, those operations).
//    Image: the window's values lie within 255 of each other, so Σ(v − μ)² ≤ N·127.5² about
//    the exact mean μ, m = fl(S/N) adds N(μ − m)² ≤ N(255u)², and point 4's rounding at most
//    a factor 1 + 2⁻²¹: LV ≤ 16256.27, fl(sqrt(LV)) ≤ 127.5005 < kImageRootBound, and the
//    gain is at least fl(GV/127.6) (imageLeastGain). Where maxGain is at most that bound, every
//    window's gain is maxGain: the output is m + maxGain·(v − m) from the window sum alone,
//    with no Â, no bracket and no fallback (the capped rows); the zero tests stay as in 2.
//
// The policy (Policy) decides the margin's width and the rows that run: the library runs the
// defaults; tests widen the margin enormously so that the fallback runs on thousands of pixels,
// remove it (widen 0) to show that the pictures built for it need it, or hand the drivers other
// rows. Each driver returns how many fallbacks it ran.
//
// Layout of the work (enhance/word_enhance.cpp, image_enhance.cpp): per row, column sums slide
// down (integers), prefix sums of them give every window sum (enhance/window_sums.h), and the
// certificate or, capped, the capped row runs across the row (enhance/enhance_rows.h); windows
// whose ends disagree and windows too large for the column sums take the literal path
// (enhance/literal_path.h). Each family is a plain row with its vector rows beside it in a
// variant table; the vector rows perform the plain row's IEEE operations lane by lane, so the
// bits match on every ABI, and the plain row runs their tails.
//
// Integer ranges: column sums of v² over side rows fit uint32 for side ≤ 66,051, which every
// picture of at most 2³¹ − 1 pixels with a handled position satisfies ((side + 1)² ≤ pixels);
// larger windows take the literal path. Window sums are exact doubles (S < 2⁴⁰, S2 < 2⁴⁸).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "pixel/vector_paths.h"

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

// Literal conversion of r to an output channel: truncation toward zero, then 0..255. Values
// beyond int range saturate (as a Java cast would) instead of being undefined; after the
// clamp that is the same as clamping first.
inline int32_t toChannel(double r) {
  if (r >= 255.0) return 255;
  if (r > 0.0) return static_cast<int32_t>(r);
  return 0;
}

// Relative half-width of the bracket of the gain (point 5): the double part of the chain,
// plus 3·2⁻²⁴ for the single-precision square root and reciprocal.
inline double gainMargin(double n) { return (n + 24.0) * kUnit + 0x1.8p-23; }

// 1 / sqrt(Â) to within 2.5·2⁻²⁴(1 + 2⁻²⁰) (point 5): Â rounded to float (2⁻²⁴, halved by the
// root), the float root and reciprocal (2⁻²⁴ each, correctly rounded on every ABI; every value
// is a normal float: 2⁻¹⁰⁰ ≤ Â < 2⁴⁸).
inline double reciprocalRoot(double aHat) {
  const float root = std::sqrt(static_cast<float>(aHat));
  return static_cast<double>(1.0f / root);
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

// A window's mean m and Â from its sum S and T1 (point 4): for the text m = (S/N)/N and
// Â = T1 + N·(fl(S/N) − m)², for the image m = S/N and Â = T1. The vector rows form them with
// the same operations, lane by lane.
struct Moments {
  double mean;
  double spread;
};

inline Moments textMoments(double s, double t1, double n) {
  const double q1 = s / n;
  const double m = q1 / n;
  const double e = q1 - m;
  return {m, t1 + n * (e * e)};
}

inline Moments imageMoments(double s, double t1, double n) { return {s / n, t1}; }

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

// Window sums of squares of every window of at most this many pixels stay below 2³¹
// (33,025 · 255² = 2,147,450,625): their prefix sums modulo 2³² give them exactly, as int32.
constexpr int64_t kNarrowCount = 33025;
static_assert(kNarrowCount * 65025 < (int64_t{1} << 31), "");
static_assert((kNarrowCount + 1) * 65025 >= (int64_t{1} << 31), "");

// The least gain of any window of N pixels (point 7), with the literal operations: text
// 150 / sqrt(65025 / N); image GV / kImageRootBound. A maxGain at most this caps every window.
inline double textLeastGain(double n) { return 150.0 / std::sqrt(65025.0 / n); }
constexpr double kImageRootBound = 127.6;  // above every window's fl(sqrt(LV)) ≤ 127.5005
inline double imageLeastGain(double gv) { return gv / kImageRootBound; }

// Constants of one call's windows.
struct Windows {
  int64_t side = 0;
  double n = 0.0;       // N = side²
  double invN = 0.0;
  bool exact = false;   // D exact in double
  bool narrow = false;  // every window sum of squares < 2³¹
  double lowF = 0.0;    // 1 ∓ η
  double highF = 0.0;
};

inline Windows windowsFor(int radius, double widen) {
  Windows k;
  k.side = 2 * static_cast<int64_t>(radius) + 1;
  const int64_t n = k.side * k.side;
  k.n = static_cast<double>(n);
  k.invN = 1.0 / k.n;
  k.exact = n <= kExactSpreadCount;
  k.narrow = n <= kNarrowCount;
  const double eta = gainMargin(k.n) * widen;
  k.lowF = 1.0 - eta;
  k.highF = 1.0 + eta;
  return k;
}

}  // namespace kesta::enhance
