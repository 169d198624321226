// The certificate, the capped rows and the picture's sums of squares: the plain rows, and the
// lane sets of the baseline vector rows (SSE2, NEON64, the portable vector types) for
// enhance/enhance_lanes.h.
#include <cmath>

#include "enhance/enhance_lanes.h"
#include "pixel/pixel.h"

namespace kesta::enhance {
namespace {

// ---------------------------------------------------------------------------------------------
// The plain rows.

template <SumForm kForm>
inline double windowSum(const RowSums& r, size_t i) {
  if (kForm == SumForm::kPrefix) {
    return static_cast<double>(static_cast<int32_t>(r.prefix[i + r.side] - r.prefix[i]));
  }
  return r.s[i];
}

template <SumForm kForm>
inline double windowSum2(const RowSums& r, size_t i) {
  if (kForm == SumForm::kPrefix) {
    return static_cast<double>(static_cast<int32_t>(r.prefix2[i + r.side] - r.prefix2[i]));
  }
  return r.s2[i];
}

// r clamped to 0..255, then truncated: the same channel as toChannel, and the conversion
// stays in int range.
inline int32_t clampedChannel(double r) {
  r = r > 0.0 ? r : 0.0;
  r = r < 255.0 ? r : 255.0;
  return static_cast<int32_t>(r);
}

// Black text windows (S = 0) are settled by the integer sum: not written, -1 at both ends.
// Every other window's Â is at least 2⁻³³ (text: T2 ≥ (8/9)²/N; image: T1 ≥ 1/N), so only a
// uniform image channel meets the floor.
template <Statistic kStat, SumForm kForm>
int32_t certifyPlain(const RowSums& sums, const int32_t* __restrict line, unsigned shift,
                     size_t count, const RowConstants& k, int32_t* __restrict lo,
                     int32_t* __restrict hi, int32_t* __restrict target) {
  constexpr bool kText = kStat == Statistic::kText;
  // Locals, so that the stores below need not reload them.
  const RowSums r = sums;
  const double n = k.n;
  const double invN = k.invN;
  const double cLow = k.cLow;
  const double cHigh = k.cHigh;
  const double maxGain = k.maxGain;
  const unsigned by = kText ? 0u : shift;  // the text reads the low byte
  int32_t pending = 0;
  for (size_t i = 0; i < count; ++i) {
    const double s = windowSum<kForm>(r, i);
    if (kText && s == 0.0) {
      lo[i] = -1;
      hi[i] = -1;
      continue;
    }
    const double t1 =
        kForm == SumForm::kSpread ? r.t1[i] : (n * windowSum2<kForm>(r, i) - s * s) * invN;
    const Moments mo = kText ? textMoments(s, t1, n) : imageMoments(s, t1, n);
    const double m = mo.mean;
    const double value = static_cast<double>((static_cast<uint32_t>(line[i]) >> by) & 0xFFu);
    if (!kText && !(mo.spread > kFloor)) {
      // A uniform image channel keeps its value.
      lo[i] = hi[i] = static_cast<int32_t>(value);
      continue;
    }
    // Points 3 and 5: the outputs at both ends of the gain bracket.
    const double rho = reciprocalRoot(mo.spread);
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

template <Statistic kStat, SumForm kForm>
inline bool degenerateWindow(const RowSums& r, size_t i, double s, double n) {
  if (kStat == Statistic::kText) return s == 0.0;
  if (kForm == SumForm::kSpread) return r.t1[i] == 0.0;
  const double s2 = windowSum2<kForm>(r, i);
  return n * s2 - s * s == 0.0;  // D, exact
}

// kIntClamp: |maxGain| ≤ 2²², so |r| ≤ 255 + 2²²·255 < 2³¹ and r may be truncated to an int
// first and clamped after, which is the same channel (an r ≥ 255 truncates to 255 or more, an
// r ≤ 0 to 0 or less) and one saturating instruction on ARM instead of two compares.
template <Statistic kStat, SumForm kForm, bool kIntClamp, bool kWholeRow>
void cappedPlain(const RowSums& sums, const int32_t* __restrict line, unsigned shift,
                 size_t count, double n, double maxGain, int32_t* __restrict out) {
  constexpr bool kText = kStat == Statistic::kText;
  const RowSums r = sums;
  const unsigned by = kText ? 0u : shift;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t byte = (static_cast<uint32_t>(line[i]) >> by) & 0xFFu;
    double s;
    bool degenerate;
    if (kText && kForm == SumForm::kPrefix) {
      // A black text window from the integer sum: the subtraction's own flags decide it.
      const int32_t sum = static_cast<int32_t>(r.prefix[i + r.side] - r.prefix[i]);
      s = static_cast<double>(sum);
      degenerate = sum == 0;
    } else {
      s = windowSum<kForm>(r, i);
      degenerate = degenerateWindow<kStat, kForm>(r, i, s, n);
    }
    // Rare in a picture: said so over a whole row, Clang lays the window's arithmetic out as
    // the fall-through (a vector row's few last windows run better without the hint).
    if (kWholeRow ? __builtin_expect(degenerate, 0) : degenerate) {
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
    out[i] = kText ? static_cast<int32_t>(0xFF000000u | static_cast<uint32_t>(o) * 0x010101u) : o;
  }
}

template <Statistic kStat, SumForm kForm, bool kWholeRow = true>
void cappedPlainAny(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                    double n, double maxGain, int32_t* out) {
  if (std::fabs(maxGain) <= 0x1p22) {
    cappedPlain<kStat, kForm, true, kWholeRow>(sums, line, shift, count, n, maxGain, out);
  } else {
    cappedPlain<kStat, kForm, false, kWholeRow>(sums, line, shift, count, n, maxGain, out);
  }
}

}  // namespace

int32_t CertifyRow_C(Statistic stat, const RowSums& sums, const int32_t* line, unsigned shift,
                     size_t count, const RowConstants& k, int32_t* lo, int32_t* hi,
                     int32_t* target) {
  const bool text = stat == Statistic::kText;
  switch (sums.form) {
    case SumForm::kPrefix:
      return text ? certifyPlain<Statistic::kText, SumForm::kPrefix>(sums, line, shift, count, k,
                                                                     lo, hi, target)
                  : certifyPlain<Statistic::kImage, SumForm::kPrefix>(sums, line, shift, count,
                                                                      k, lo, hi, target);
    case SumForm::kExact:
      return text ? certifyPlain<Statistic::kText, SumForm::kExact>(sums, line, shift, count, k,
                                                                    lo, hi, target)
                  : certifyPlain<Statistic::kImage, SumForm::kExact>(sums, line, shift, count, k,
                                                                     lo, hi, target);
    case SumForm::kSpread:
      break;
  }
  return text ? certifyPlain<Statistic::kText, SumForm::kSpread>(sums, line, shift, count, k, lo,
                                                                 hi, target)
              : certifyPlain<Statistic::kImage, SumForm::kSpread>(sums, line, shift, count, k,
                                                                  lo, hi, target);
}

void CappedRow_C(Statistic stat, const RowSums& sums, const int32_t* line, unsigned shift,
                 size_t count, double n, double maxGain, int32_t* out) {
  const bool text = stat == Statistic::kText;
  switch (sums.form) {
    case SumForm::kPrefix:
      if (text) {
        cappedPlainAny<Statistic::kText, SumForm::kPrefix>(sums, line, shift, count, n, maxGain,
                                                           out);
      } else {
        cappedPlainAny<Statistic::kImage, SumForm::kPrefix>(sums, line, shift, count, n, maxGain,
                                                            out);
      }
      return;
    case SumForm::kExact:
      break;
    case SumForm::kSpread:
      if (!text) {
        cappedPlainAny<Statistic::kImage, SumForm::kSpread>(sums, line, shift, count, n, maxGain,
                                                            out);
        return;
      }
      break;  // the text reads S alone
  }
  if (text) {
    cappedPlainAny<Statistic::kText, SumForm::kExact>(sums, line, shift, count, n, maxGain, out);
  } else {
    cappedPlainAny<Statistic::kImage, SumForm::kExact>(sums, line, shift, count, n, maxGain, out);
  }
}

namespace {

// Each channel's sum takes its terms one pixel after the other, as the literal loop.
void pictureSquaresFrom(const int32_t* src, size_t k, size_t total, const double mean[3],
                        double q[3]) {
  double q0 = q[0];
  double q1 = q[1];
  double q2 = q[2];
  for (; k < total; ++k) {
    const int32_t p = src[k];
    const double d0 = static_cast<double>(red(p)) - mean[0];
    const double d1 = static_cast<double>(green(p)) - mean[1];
    const double d2 = static_cast<double>(blue(p)) - mean[2];
    q0 += d0 * d0;
    q1 += d1 * d1;
    q2 += d2 * d2;
  }
  q[0] = q0;
  q[1] = q1;
  q[2] = q2;
}

// Red and green side by side in two double lanes, blue in a lane of its own beside a zero.
template <typename Isa>
void pictureSquaresPairs(const int32_t* src, size_t total, const double mean[3], double q[3]) {
  const f64x2 meanRG = {mean[0], mean[1]};
  const f64x2 meanB = {mean[2], 0.0};
  f64x2 sumRG = {0.0, 0.0};
  f64x2 sumB = {0.0, 0.0};
  const i32x4 none = {0, 0, 0, 0};
  size_t k = 0;
  for (; k + 4 <= total; k += 4) {
    const u32x4 words = load<u32x4>(src + k);
    const i32x4 r = bitCast<i32x4>((words >> 16) & 0xFFu);
    const i32x4 g = bitCast<i32x4>((words >> 8) & 0xFFu);
    const i32x4 b = bitCast<i32x4>(words & 0xFFu);
    const i32x4 rg[2] = {__builtin_shufflevector(r, g, 0, 4, 1, 5),
                         __builtin_shufflevector(r, g, 2, 6, 3, 7)};
    const i32x4 bz[2] = {__builtin_shufflevector(b, none, 0, 4, 1, 5),
                         __builtin_shufflevector(b, none, 2, 6, 3, 7)};
    for (int pair = 0; pair < 2; ++pair) {
      for (int half = 0; half < 2; ++half) {  // pixel k + 2·pair + half
        const f64x2 dRG = Isa::halfDoubles(rg[pair], half) - meanRG;
        sumRG += dRG * dRG;
        const f64x2 dB = Isa::halfDoubles(bz[pair], half) - meanB;
        sumB += dB * dB;
      }
    }
  }
  q[0] = sumRG[0];
  q[1] = sumRG[1];
  q[2] = sumB[0];
  pictureSquaresFrom(src, k, total, mean, q);
}

}  // namespace

void PictureSquares_C(const int32_t* src, size_t total, const double mean[3], double q[3]) {
  q[0] = q[1] = q[2] = 0.0;
  pictureSquaresFrom(src, 0, total, mean, q);
}

// ---------------------------------------------------------------------------------------------
// Lane sets of pairs.

namespace {

// The portable vector types' own operations; the ISAs' lane sets replace what they spell badly.
// The tails go to the plain rows of this file, inline.
struct PairOps {
  template <Statistic kStat, SumForm kForm>
  static int32_t certifyTail(const RowSums& sums, const int32_t* line, unsigned shift,
                             size_t count, const RowConstants& k, int32_t* lo, int32_t* hi,
                             int32_t* target) {
    return certifyPlain<kStat, kForm>(sums, line, shift, count, k, lo, hi, target);
  }
  template <Statistic kStat, SumForm kForm>
  static void cappedTail(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                         double n, double maxGain, int32_t* out) {
    cappedPlainAny<kStat, kForm, false>(sums, line, shift, count, n, maxGain, out);
  }
  static f64x2 halfDoubles(i32x4 v, int half) {
    const i32x2 h = half == 0 ? __builtin_shufflevector(v, v, 0, 1)
                              : __builtin_shufflevector(v, v, 2, 3);
    return __builtin_convertvector(__builtin_convertvector(h, i64x2), f64x2);
  }
  static i32x4 truncate(f64x2 a, f64x2 b) {
    return lowHalves(__builtin_convertvector(a, i64x2), __builtin_convertvector(b, i64x2));
  }
  static f64x2 min(f64x2 a, f64x2 b) { return a < b ? a : b; }
  static f64x2 max(f64x2 a, f64x2 b) { return a > b ? a : b; }
  static bool none(i64x2 a, i64x2 b) {
    const i64x2 c = a | b;
    return (c[0] | c[1]) == 0;
  }
  static f32x4 toFloats(f64x2 a, f64x2 b) {
    return __builtin_shufflevector(__builtin_convertvector(a, f32x2),
                                   __builtin_convertvector(b, f32x2), 0, 1, 2, 3);
  }
  static f32x4 root(f32x4 v) {
    f32x4 r;
    for (int l = 0; l < 4; ++l) r[l] = std::sqrt(v[l]);
    return r;
  }
  static f64x2 lowDoubles(f32x4 v) {
    return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), f64x2);
  }
  static f64x2 highDoubles(f32x4 v) {
    return __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), f64x2);
  }
};

#if KESTA_SSE2
// SSE2 has int32 to double and the truncation back (no 64-bit integer conversions); minpd and
// maxpd are exactly the plain row's selects: minpd(a, b) = a < b ? a : b.
struct Sse2Isa : PairOps {
  static constexpr bool kPlainTails = true;
  static constexpr bool kBlocked = true;
  static constexpr bool kMeanTable = true;
  static f64x2 halfDoubles(i32x4 v, int half) {
    const __m128i w = bitCast<__m128i>(v);
    return bitCast<f64x2>(_mm_cvtepi32_pd(half == 0 ? w : _mm_shuffle_epi32(w, 0x0E)));
  }
  static i32x4 truncate(f64x2 a, f64x2 b) {
    return bitCast<i32x4>(_mm_unpacklo_epi64(_mm_cvttpd_epi32(bitCast<__m128d>(a)),
                                          _mm_cvttpd_epi32(bitCast<__m128d>(b))));
  }
  static f64x2 min(f64x2 a, f64x2 b) {
    return bitCast<f64x2>(_mm_min_pd(bitCast<__m128d>(a), bitCast<__m128d>(b)));
  }
  static f64x2 max(f64x2 a, f64x2 b) {
    return bitCast<f64x2>(_mm_max_pd(bitCast<__m128d>(a), bitCast<__m128d>(b)));
  }
  static bool none(i64x2 a, i64x2 b) { return _mm_movemask_pd(bitCast<__m128d>(a | b)) == 0; }
  static f32x4 toFloats(f64x2 a, f64x2 b) {
    return bitCast<f32x4>(
        _mm_movelh_ps(_mm_cvtpd_ps(bitCast<__m128d>(a)), _mm_cvtpd_ps(bitCast<__m128d>(b))));
  }
  static f32x4 root(f32x4 v) { return bitCast<f32x4>(_mm_sqrt_ps(bitCast<__m128>(v))); }
  static f64x2 lowDoubles(f32x4 v) { return bitCast<f64x2>(_mm_cvtps_pd(bitCast<__m128>(v))); }
  static f64x2 highDoubles(f32x4 v) {
    const __m128 w = bitCast<__m128>(v);
    return bitCast<f64x2>(_mm_cvtps_pd(_mm_movehl_ps(w, w)));
  }
};
#endif

#if KESTA_NEON64
// NEON intrinsics where the vector types fall short on arm64: a square root, and the widening
// conversions, which GCC splits into lanes. fmin and fmax differ from the plain row's selects
// at most in the sign of a zero (no operand is a NaN), which the truncation does not see.
struct Neon64Isa : PairOps {
  static constexpr bool kPlainTails = true;
  static constexpr bool kBlocked = false;
  static constexpr bool kMeanTable = false;
  static f64x2 halfDoubles(i32x4 v, int half) {
    const int32x4_t w = bitCast<int32x4_t>(v);
    const int64x2_t wide = half == 0 ? vmovl_s32(vget_low_s32(w)) : vmovl_high_s32(w);
    return bitCast<f64x2>(vcvtq_f64_s64(wide));
  }
  static f64x2 min(f64x2 a, f64x2 b) {
    return bitCast<f64x2>(vminq_f64(bitCast<float64x2_t>(a), bitCast<float64x2_t>(b)));
  }
  static f64x2 max(f64x2 a, f64x2 b) {
    return bitCast<f64x2>(vmaxq_f64(bitCast<float64x2_t>(a), bitCast<float64x2_t>(b)));
  }
  static bool none(i64x2 a, i64x2 b) { return vmaxvq_u32(bitCast<uint32x4_t>(a | b)) == 0; }
  static f32x4 root(f32x4 v) { return bitCast<f32x4>(vsqrtq_f32(bitCast<float32x4_t>(v))); }
  static f64x2 lowDoubles(f32x4 v) {
    return bitCast<f64x2>(vcvt_f64_f32(vget_low_f32(bitCast<float32x4_t>(v))));
  }
  static f64x2 highDoubles(f32x4 v) { return bitCast<f64x2>(vcvt_high_f64_f32(bitCast<float32x4_t>(v))); }
};
#endif

#if KESTA_PORTABLE_VECTORS
struct VecIsa : PairOps {
  static constexpr bool kPlainTails = true;
  static constexpr bool kBlocked = false;
  static constexpr bool kMeanTable = false;
};
#endif

}  // namespace

#if KESTA_PORTABLE_VECTORS
int32_t CertifyRow_Vec(Statistic stat, const RowSums& sums, const int32_t* line, unsigned shift,
                       size_t count, const RowConstants& k, int32_t* lo, int32_t* hi,
                       int32_t* target) {
  return certifyAny<PairLanes<VecIsa>>(stat, sums, line, shift, count, k, lo, hi, target);
}
void CappedRow_Vec(Statistic stat, const RowSums& sums, const int32_t* line, unsigned shift,
                   size_t count, double n, double maxGain, int32_t* out) {
  cappedAny<PairLanes<VecIsa>>(stat, sums, line, shift, count, n, maxGain, out);
}
void PictureSquares_Vec(const int32_t* src, size_t total, const double mean[3], double q[3]) {
  pictureSquaresPairs<VecIsa>(src, total, mean, q);
}
#endif

#if KESTA_SSE2
int32_t CertifyRow_SSE2(Statistic stat, const RowSums& sums, const int32_t* line,
                        unsigned shift, size_t count, const RowConstants& k, int32_t* lo,
                        int32_t* hi, int32_t* target) {
  return certifyAny<PairLanes<Sse2Isa>>(stat, sums, line, shift, count, k, lo, hi, target);
}
void CappedRow_SSE2(Statistic stat, const RowSums& sums, const int32_t* line, unsigned shift,
                    size_t count, double n, double maxGain, int32_t* out) {
  cappedAny<PairLanes<Sse2Isa>>(stat, sums, line, shift, count, n, maxGain, out);
}
void PictureSquares_SSE2(const int32_t* src, size_t total, const double mean[3], double q[3]) {
  pictureSquaresPairs<Sse2Isa>(src, total, mean, q);
}
#endif

#if KESTA_NEON64
int32_t CertifyRow_NEON64(Statistic stat, const RowSums& sums, const int32_t* line,
                          unsigned shift, size_t count, const RowConstants& k, int32_t* lo,
                          int32_t* hi, int32_t* target) {
  return certifyAny<PairLanes<Neon64Isa>>(stat, sums, line, shift, count, k, lo, hi, target);
}
void CappedRow_NEON64(Statistic stat, const RowSums& sums, const int32_t* line, unsigned shift,
                      size_t count, double n, double maxGain, int32_t* out) {
  cappedAny<PairLanes<Neon64Isa>>(stat, sums, line, shift, count, n, maxGain, out);
}
void PictureSquares_NEON64(const int32_t* src, size_t total, const double mean[3], double q[3]) {
  pictureSquaresPairs<Neon64Isa>(src, total, mean, q);
}
#endif

}  // namespace kesta::enhance
