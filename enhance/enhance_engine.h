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
//    divisions: bit for bit the literal mean.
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
//    N·S2 < 2⁵³, i.e. N < 372,200; beyond that by the exact split S = qN + rem, see
//    largeSpread) and, for the text mean, T2 = N·(fl(S/N) − m)² to 6.3u (fl(S/N) − m loses at
//    most a factor N/(N−1) ≤ 9/8 to cancellation). For the image mean T2 ≤ N·(u·255)² while
//    A ≥ (N−1)/N, so T2 is dropped and its N·u·2⁻³⁶ relative weight joins the margin.
//    Hence Q ∈ Â·[1 − εQ, 1 + εQ] with εQ = 2(N + 8)u, which covers all of the above plus the
//    two roundings of forming the bracket (qBracket; tested directly on random windows).
// 5. Bracket of the gain, with one square root and one division instead of evaluating the
//    whole chain twice: the literal gain is 150N/sqrt(Q) (text) or GV·sqrt(N)/sqrt(Q) (image)
//    times (1 ± 3.01u) for its own roundings; ours, g = C / sqrt(Â), is within 4.01u of
//    C/sqrt(Â); sqrt halves εQ. So the literal gain lies in g·[1 − η, 1 + η] with
//    η = (N + 24)u, leaving ≥ 4u for the roundings of g·(1 ± η).
// 6. Where the two outputs differ (r within about N·10⁻¹⁶ of an integer) that pixel (channel)
//    is recomputed literally with the exported variance function: the fallback.
//
// The policy decides the margin's width and counts fallbacks: the library uses ExactMargin;
// tests widen the margin enormously so that the fallback runs on thousands of pixels.
//
// Integer ranges: column sums of v² over side rows fit uint32 for side ≤ 66,051, which every
// picture of at most 2³¹ − 1 pixels with a handled position satisfies ((side + 1)² ≤ pixels);
// larger windows take the literal path. Window sums are exact doubles (S < 2⁴⁰, S2 < 2⁴⁸).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "enhance/window_stats.h"
#include "pixel/pixel.h"

namespace kesta::enhance {

constexpr double kUnit = 0x1p-53;  // unit roundoff of double

// Lower bound put on Â in the row loops, far below any non-zero Â.
constexpr double kFloor = 0x1p-100;

// Largest window side whose column sums of squares fit uint32.
constexpr int64_t kColumnSideLimit = 66051;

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

// Relative half-width of the bracket of the gain around C / sqrt(Â) (point 5).
inline double gainMargin(double n) { return (n + 24.0) * kUnit; }

inline void qBracket(double aHat, double n, double* lo, double* hi) {
  const double e = qMargin(n);
  *lo = aHat * (1.0 - e);
  *hi = aHat * (1.0 + e);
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

// Â for the text mean m = (S/N)/N: T1 + N·(fl(S/N) − m)². The row loop below forms it with
// the same operations.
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

// T1 of a row of windows: a plain vectorisable loop where D is exact in double.
inline void rowSpreads(const double* __restrict s, const double* __restrict s2,
                       double* __restrict t1, size_t count, double n, double invN, bool exact) {
  if (exact) {
    for (size_t i = 0; i < count; ++i) t1[i] = (n * s2[i] - s[i] * s[i]) * invN;
  } else {
    for (size_t i = 0; i < count; ++i) t1[i] = spreadT1(s[i], s2[i], n, invN, false);
  }
}

// Scratch of one call, allocated up front so that a failure leaves dst untouched.
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { std::free(block_); }
  bool allocate(size_t bytes) {
    block_ = std::malloc(bytes == 0 ? 1 : bytes);
    return block_ != nullptr;
  }
  void* get() const { return block_; }

 private:
  void* block_ = nullptr;
};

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

template <typename Policy>
bool wordEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                     int maxGain, Policy& policy) {
  const Span xs = handled(width, radius);
  const Span ys = handled(height, radius);
  // Radius 0: the 1×1 window's variance about its own value is 0.0, nothing is written.
  if (xs.count == 0 || ys.count == 0 || radius == 0) return true;
  const int64_t side64 = 2 * static_cast<int64_t>(radius) + 1;
  const int32_t side = static_cast<int32_t>(side64);  // ≤ width − 1 here
  const double g = static_cast<double>(maxGain);
  const size_t w = static_cast<size_t>(width);

  if (side64 > policy.columnSideLimit()) {
    for (int64_t y = ys.first; y < ys.first + ys.count; ++y) {
      for (int64_t x = xs.first; x < xs.first + xs.count; ++x) {
        bool written = false;
        const int32_t out = textPixelLiteral(src, width, x, y, radius, side, g, &written);
        if (written) dst[y * width + x] = out;
      }
    }
    return true;
  }

  // Scratch: two column sums per picture column, one row of window values (8-byte aligned:
  // 2w uint32 come first).
  const size_t count = static_cast<size_t>(xs.count);
  Scratch scratch;
  if (!scratch.allocate(2 * w * sizeof(uint32_t) + 4 * count * sizeof(double) +
                        2 * count * sizeof(int32_t))) {
    return false;
  }
  uint32_t* const colS = static_cast<uint32_t*>(scratch.get());
  uint32_t* const colS2 = colS + w;
  double* const rowS = reinterpret_cast<double*>(colS2 + w);
  double* const rowS2 = rowS + count;
  double* const rowT1 = rowS2 + count;
  double* const rowP = rowT1 + count;
  int32_t* const rowLo = reinterpret_cast<int32_t*>(rowP + count);
  int32_t* const rowHi = rowLo + count;

  const double n = static_cast<double>(side64 * side64);
  const double invN = 1.0 / n;
  const bool exact = side64 * side64 <= kExactSpreadCount;
  const double c = 150.0 * n;  // exact: 150·N < 2⁴⁰
  const double eta = gainMargin(n) * policy.widen();
  const double lowF = 1.0 - eta;
  const double highF = 1.0 + eta;

  // Column sums over rows 0 .. side − 1.
  for (size_t x = 0; x < w; ++x) {
    colS[x] = 0;
    colS2[x] = 0;
  }
  for (int32_t j = 0; j < side; ++j) {
    const int32_t* line = src + static_cast<size_t>(j) * w;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t v = static_cast<uint32_t>(line[x]) & 0xFFu;
      colS[x] += v;
      colS2[x] += v * v;
    }
  }

  for (int64_t y = ys.first; y < ys.first + ys.count; ++y) {
    if (y > ys.first) {
      // Slide down: row y + radius enters, row y − radius − 1 leaves (unsigned wrap is exact
      // since every true column sum is non-negative and fits).
      const int32_t* in = src + static_cast<size_t>(y + radius) * w;
      const int32_t* out = src + static_cast<size_t>(y - radius - 1) * w;
      for (size_t x = 0; x < w; ++x) {
        const uint32_t a = static_cast<uint32_t>(in[x]) & 0xFFu;
        const uint32_t b = static_cast<uint32_t>(out[x]) & 0xFFu;
        colS[x] += a - b;
        colS2[x] += a * a - b * b;
      }
    }
    // Slide right: window sums of the handled columns, exact integers.
    {
      int64_t s = 0;
      int64_t s2 = 0;
      for (int32_t i = 0; i < side; ++i) {
        s += colS[i];
        s2 += colS2[i];
      }
      for (size_t i = 0; i < count; ++i) {
        rowS[i] = static_cast<double>(s);
        rowS2[i] = static_cast<double>(s2);
        s += static_cast<int64_t>(colS[i + static_cast<size_t>(side)]) - colS[i];
        s2 += static_cast<int64_t>(colS2[i + static_cast<size_t>(side)]) - colS2[i];
      }
    }
    const int32_t* centre = src + static_cast<size_t>(y) * w + static_cast<size_t>(xs.first);
    for (size_t i = 0; i < count; ++i) rowP[i] = static_cast<double>(centre[i] & 0xFF);
    rowSpreads(rowS, rowS2, rowT1, count, n, invN, exact);

    // The certificate, lane-parallel across the row (textSpread's operations, then point 5).
    {
      const double* __restrict rs = rowS;
      const double* __restrict rt = rowT1;
      const double* __restrict rp = rowP;
      int32_t* __restrict lo = rowLo;
      int32_t* __restrict hi = rowHi;
      for (size_t i = 0; i < count; ++i) {
        const double s = rs[i];
        const double q1 = s / n;
        const double m = q1 / n;
        const double e = q1 - m;
        double a = rt[i] + n * (e * e);
        // A black window (S = 0) is not written; kFloor keeps its lane finite. Every other Â
        // exceeds 2⁻³³ (T2 ≥ (8/9)²/N), so the floor changes nothing there.
        a = a > kFloor ? a : kFloor;
        const double gain = c / std::sqrt(a);
        double gLo = gain * lowF;
        double gHi = gain * highF;
        gLo = gLo > g ? g : gLo;
        gHi = gHi > g ? g : gHi;
        const double d = rp[i] - m;
        double rLo = m + gLo * d;
        double rHi = m + gHi * d;
        // Clamping before the truncation gives the same channel and keeps it in int range.
        rLo = rLo < 0.0 ? 0.0 : rLo;
        rLo = rLo > 255.0 ? 255.0 : rLo;
        rHi = rHi < 0.0 ? 0.0 : rHi;
        rHi = rHi > 255.0 ? 255.0 : rHi;
        lo[i] = static_cast<int32_t>(rLo);
        hi[i] = static_cast<int32_t>(rHi);
      }
    }

    int32_t* target = dst + static_cast<size_t>(y) * w + static_cast<size_t>(xs.first);
    for (size_t i = 0; i < count; ++i) {
      if (rowS[i] == 0.0) continue;  // variance 0.0: not written
      const int32_t o = rowLo[i];
      if (o == rowHi[i]) {
        target[i] = ARGB(255, o, o, o);
        continue;
      }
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

struct ImageRow {
  double* s[3];
  double* s2[3];
  double* t1[3];
  double* v[3];      // centre values
  int32_t* lo[3];
  int32_t* hi[3];
};

template <typename Policy>
bool imageEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                      int maxGain, Policy& policy) {
  const Span xs = handled(width, radius);
  const Span ys = handled(height, radius);
  if (xs.count == 0 || ys.count == 0) return true;  // the picture's statistics alone: unseen
  const int64_t side64 = 2 * static_cast<int64_t>(radius) + 1;
  const int32_t side = static_cast<int32_t>(side64);
  const double g = static_cast<double>(maxGain);
  const size_t w = static_cast<size_t>(width);

  double gv[3];
  pictureVariances(src, width, height, gv);

  if (side64 > policy.columnSideLimit()) {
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
  // Scratch: six column sums per picture column, then one row of window values per channel
  // (8-byte aligned: 6w uint32 come first).
  const size_t perChannel = 4 * sizeof(double) + 2 * sizeof(int32_t);
  Scratch scratch;
  if (!scratch.allocate(6 * w * sizeof(uint32_t) + 3 * count * perChannel)) return false;
  auto* cols = static_cast<uint32_t*>(scratch.get());
  uint32_t* colS[3] = {cols, cols + w, cols + 2 * w};
  uint32_t* colS2[3] = {cols + 3 * w, cols + 4 * w, cols + 5 * w};
  ImageRow row;
  {
    auto* d = reinterpret_cast<double*>(cols + 6 * w);
    for (int c = 0; c < 3; ++c) {
      row.s[c] = d;
      row.s2[c] = d + count;
      row.t1[c] = d + 2 * count;
      row.v[c] = d + 3 * count;
      d += 4 * count;
    }
    auto* k = reinterpret_cast<int32_t*>(d);
    for (int c = 0; c < 3; ++c) {
      row.lo[c] = k;
      row.hi[c] = k + count;
      k += 2 * count;
    }
  }

  const double n = static_cast<double>(side64 * side64);
  const double invN = 1.0 / n;
  const bool exact = side64 * side64 <= kExactSpreadCount;
  const double rootN = std::sqrt(n);
  const double eta = gainMargin(n) * policy.widen();
  const double lowF = 1.0 - eta;
  const double highF = 1.0 + eta;

  for (int c = 0; c < 3; ++c) {
    for (size_t x = 0; x < w; ++x) {
      colS[c][x] = 0;
      colS2[c][x] = 0;
    }
  }
  for (int32_t j = 0; j < side; ++j) {
    const int32_t* line = src + static_cast<size_t>(j) * w;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t p = static_cast<uint32_t>(line[x]);
      const uint32_t r = (p >> 16) & 0xFFu;
      const uint32_t gr = (p >> 8) & 0xFFu;
      const uint32_t b = p & 0xFFu;
      colS[0][x] += r;
      colS[1][x] += gr;
      colS[2][x] += b;
      colS2[0][x] += r * r;
      colS2[1][x] += gr * gr;
      colS2[2][x] += b * b;
    }
  }

  for (int64_t y = ys.first; y < ys.first + ys.count; ++y) {
    if (y > ys.first) {
      const int32_t* in = src + static_cast<size_t>(y + radius) * w;
      const int32_t* out = src + static_cast<size_t>(y - radius - 1) * w;
      for (int c = 0; c < 3; ++c) {
        const unsigned shift = static_cast<unsigned>(16 - 8 * c);
        uint32_t* cs = colS[c];
        uint32_t* cs2 = colS2[c];
        for (size_t x = 0; x < w; ++x) {
          const uint32_t a = (static_cast<uint32_t>(in[x]) >> shift) & 0xFFu;
          const uint32_t b = (static_cast<uint32_t>(out[x]) >> shift) & 0xFFu;
          cs[x] += a - b;
          cs2[x] += a * a - b * b;
        }
      }
    }
    const int32_t* centre = src + static_cast<size_t>(y) * w + static_cast<size_t>(xs.first);
    for (int c = 0; c < 3; ++c) {
      const uint32_t* cs = colS[c];
      const uint32_t* cs2 = colS2[c];
      int64_t s = 0;
      int64_t s2 = 0;
      for (int32_t i = 0; i < side; ++i) {
        s += cs[i];
        s2 += cs2[i];
      }
      double* rs = row.s[c];
      double* rs2 = row.s2[c];
      for (size_t i = 0; i < count; ++i) {
        rs[i] = static_cast<double>(s);
        rs2[i] = static_cast<double>(s2);
        s += static_cast<int64_t>(cs[i + static_cast<size_t>(side)]) - cs[i];
        s2 += static_cast<int64_t>(cs2[i + static_cast<size_t>(side)]) - cs2[i];
      }
      const unsigned shift = static_cast<unsigned>(16 - 8 * c);
      double* rv = row.v[c];
      for (size_t i = 0; i < count; ++i) {
        rv[i] = static_cast<double>((static_cast<uint32_t>(centre[i]) >> shift) & 0xFFu);
      }
      rowSpreads(rs, rs2, row.t1[c], count, n, invN, exact);
    }

    for (int c = 0; c < 3; ++c) {
      const double k = gv[c] * rootN;  // GV·sqrt(N), within 2u
      const double* __restrict rs = row.s[c];
      const double* __restrict rt = row.t1[c];
      const double* __restrict rv = row.v[c];
      int32_t* __restrict lo = row.lo[c];
      int32_t* __restrict hi = row.hi[c];
      for (size_t i = 0; i < count; ++i) {
        const double s = rs[i];
        const double lm = s / n;
        double a = rt[i];  // imageSpread
        // A uniform window (Â = 0) keeps its value; kFloor keeps its lane finite. Every other
        // Â is at least 1/N > 2⁻³².
        a = a > kFloor ? a : kFloor;
        const double gain = k / std::sqrt(a);
        double gLo = gain * lowF;
        double gHi = gain * highF;
        gLo = gLo > g ? g : gLo;
        gHi = gHi > g ? g : gHi;
        const double d = rv[i] - lm;
        double rLo = lm + gLo * d;
        double rHi = lm + gHi * d;
        rLo = rLo < 0.0 ? 0.0 : rLo;
        rLo = rLo > 255.0 ? 255.0 : rLo;
        rHi = rHi < 0.0 ? 0.0 : rHi;
        rHi = rHi > 255.0 ? 255.0 : rHi;
        lo[i] = static_cast<int32_t>(rLo);
        hi[i] = static_cast<int32_t>(rHi);
      }
    }

    int32_t* target = dst + static_cast<size_t>(y) * w + static_cast<size_t>(xs.first);
    for (size_t i = 0; i < count; ++i) {
      int32_t out[3];
      for (int c = 0; c < 3; ++c) {
        if (row.t1[c][i] == 0.0) {
          out[c] = static_cast<int32_t>(row.v[c][i]);
        } else if (row.lo[c][i] == row.hi[c][i]) {
          out[c] = row.lo[c][i];
        } else {
          policy.fallback();
          const int64_t x = xs.first + static_cast<int64_t>(i);
          out[c] = imageChannelLiteral(src, width, x, y, radius, side, gv[c], g, c);
        }
      }
      target[i] = ARGB(255, out[0], out[1], out[2]);
    }
  }
  return true;
}

}  // namespace kesta::enhance
