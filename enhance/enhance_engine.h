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
// The policy (Margin) decides the margin's width and counts fallbacks: the library runs the
// defaults; tests widen the margin enormously so that the fallback runs on thousands of pixels,
// or remove it (widen 0) to show that the pictures built for it need it.
//
// Layout of the work: per row, column sums slide down (integers), prefix sums of them give
// every window sum, and the certificate (or, capped, the capped row) runs across the row. Each
// is a plain row with its vector rows beside it, declared below: SSE2 intrinsics on x86,
// GCC/Clang vector types elsewhere (NEON on arm64; on armv7 the integer rows only), the same
// IEEE operations lane by lane as the plain row, so the bits match on every ABI; the plain row
// runs the tails. -DKESTA_PORTABLE_VECTORS=ON runs the vector-type rows on any host.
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

// The margin's policy. The library runs the defaults; tests widen the margin enormously so
// that the fallback runs on thousands of pixels, or remove it (widen = 0) to show that
// pictures built for it need it, and send every call down the literal path (columnSideLimit 0).
struct Margin {
  double widen = 1.0;                          // scales η (point 5)
  int64_t columnSideLimit = kColumnSideLimit;  // larger windows take the literal path
  int64_t fallbacks = 0;  // positions (text) or channels (image) recomputed literally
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

// Whether the text's means come from a table (point 1).
bool textMeanTable(int width, int height, int radius);

// The enhancements, with the margin's policy (the library passes a default Margin). False
// only when working memory could not be had; `dst` is then unchanged.
bool wordEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                     int maxGain, Margin& margin);
bool imageEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                      int maxGain, Margin& margin);

// ---------------------------------------------------------------------------------------------
// Row kernels: the plain row, and beside it each vector row this build compiles. Each row
// takes the whole row (its bulk in vectors, the tail in the plain loop) and gives the plain
// row's bits. The engine runs the one that enhanceRows() names.
//
// Vector rows: _SSE2 (x86, intrinsics), _Vector (GCC/Clang vector types, written once: NEON
// on arm64 and armv7, and whatever the portable build's target lowers them to; intrinsics only
// in the small helpers of enhance_engine.cpp where the vector types fall short).

// Column sums of one channel (`shift` selects it: 16 red, 8 green, 0 blue and the text) slide
// down one row: `in` enters, `out` leaves; col2 null keeps no sums of squares. Unsigned
// wrap-around is exact since every true column sum is non-negative and fits.
void SlideDownRow_C(const int32_t* in, const int32_t* out, size_t width, unsigned shift,
                    uint32_t* col, uint32_t* col2);
void SlideDownRow_Vector(const int32_t* in, const int32_t* out, size_t width, unsigned shift,
                         uint32_t* col, uint32_t* col2);
#if KESTA_SSE2
void SlideDownRow_SSE2(const int32_t* in, const int32_t* out, size_t width, unsigned shift,
                       uint32_t* col, uint32_t* col2);
#endif

// prefix[0] = 0, prefix[j + 1] = col[0] + … + col[j] modulo 2³², for j < n.
void PrefixSumsRow_C(const uint32_t* col, size_t n, uint32_t* prefix);
void PrefixSumsRow_Vector(const uint32_t* col, size_t n, uint32_t* prefix);
#if KESTA_SSE2
void PrefixSumsRow_SSE2(const uint32_t* col, size_t n, uint32_t* prefix);
#endif

// What the certificate rows need besides the row: the call's constants.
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

// The certificate for a row of `count` windows (points 3 to 6): the window sums, the centre
// words `line`, the channel at `shift`; both ends of the output bracket into lo and hi. For
// the text (`target` not null) the pixels whose ends agree are written as opaque grays, black
// windows left alone (lo = hi = -1). The sums' form is read from `sums`: prefix sums (narrow
// windows), else exact double sums s, s2, and beyond exact double range t1 = D/N instead of
// s2. Returns non-zero when some window's ends differ.
int32_t CertifyRow_C(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                     const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target);
#if KESTA_SSE2
int32_t CertifyRow_SSE2(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                        const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target);
#endif
#if KESTA_NEON64 || KESTA_PORTABLE_VECTORS
// Double lanes: arm64, and the portable build so that the host tests it. armv7's NEON has
// none (its doubles are scalar VFP), so it runs the plain row.
#define KESTA_ENHANCE_DOUBLE_LANES 1
int32_t CertifyRow_Vector(const RowSums& sums, const int32_t* line, unsigned shift,
                          size_t count, const RowConstants& k, int32_t* lo, int32_t* hi,
                          int32_t* target);
#else
#define KESTA_ENHANCE_DOUBLE_LANES 0
#endif

// Capped rows (point 7), for calls whose maxGain no window's gain falls below: the output of
// every window from its sum alone, m + maxGain·(value − m). Text (`target` not null): the
// opaque grays written, black windows left alone, `out` unused; image: the channel into out.
// The sums' forms as for the certificate (t1 read by the image only).
void CappedRow_C(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                 double n, double maxGain, int32_t* out, int32_t* target);
#if KESTA_SSE2 || KESTA_ENHANCE_DOUBLE_LANES
// Two double lanes: SSE2's, A64 NEON's, or whatever the portable build lowers them to.
#define KESTA_ENHANCE_CAPPED_VECTOR 1
void CappedRow_Vector(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                      double n, double maxGain, int32_t* out, int32_t* target);
#else
#define KESTA_ENHANCE_CAPPED_VECTOR 0
#endif

// The rows the engine runs, as "slide=… prefix=… certify=… capped=…" with c, sse2 or vector
// each.
const char* enhanceRows();

}  // namespace kesta::enhance
