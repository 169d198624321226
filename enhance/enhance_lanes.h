// The certificate and the capped rows four windows at a time, written once over a lane set and
// compiled once per instruction set (enhance/enhance_rows.cpp for SSE2, NEON64 and the portable
// vector types, enhance/enhance_rows_avx2.cpp for AVX2).
//
// Everything here sits in an unnamed namespace, so that every instruction-set file keeps its
// own copy: the linker can never hand an AVX-compiled function to a caller on the baseline
// path. For the same reason this file calls no inline function with external linkage (the
// engine header's helpers, std::sqrt); pixel/simd.h's helpers have internal linkage and are
// used freely. The plain rows are called through their exported entries.
//
// Each lane is one window and performs the plain row's IEEE operations in its order: the
// moments (textMoments / imageMoments), reciprocalRoot in single precision, the gain's ends,
// the clamp and the truncation. A lane set L provides
//   D, Mask                        four doubles, a mask of four double lanes
//   splat, loadD, storeD           (storeD to the blocks' 32-byte aligned memory)
//   + − × ÷ on D                   each rounded to nearest
//   fromInts(i32x4), truncate(D)   int32 to double; double to int32 toward zero (in range)
//   min(a, b), max(a, b)           a < b ? a : b and a > b ? a : b, as the plain row's selects
//   eq, lt, select(m, a, b), none(m), narrow(m)
//                                  compares, the select m ? a : b, no lane set, the mask as
//                                  four int32 lanes
//   reciprocalRoot(D)              fl(1 / fl32(sqrt(fl32(a)))) per lane
//   storeWhere(p, mask, v)         the words of v where mask is set, the others left alone
//   tableEntries(table, sums, m, t)
//                                  the text's {m, N·(fl(S/N) − m)²} of four window sums
//   reciprocalRoots(a, n, out)     reciprocalRoot of n (a multiple of 4) doubles, 32-byte aligned
//   kPlainTails, certifyTail, cappedTail
//                                  whether the plain rows run the tails, inline (the baseline
//                                  file's lane sets), and those tails
//   kBlocked, kMeanTable           moments of a block of windows before their brackets (the
//                                  long chain of divisions and roots of one window then does
//                                  not stall the next); whether the text's table is read
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "enhance/enhance_rows.h"
#include "pixel/simd.h"

namespace kesta::enhance {
namespace {

using simd::f32x2;
using simd::f32x4;
using simd::f64x2;
using simd::i32x2;
using simd::i32x4;
using simd::i64x2;
using simd::u32x4;

using simd::bitCast;
using simd::load;
using simd::store;

constexpr double kLaneFloor = 0x1p-100;  // kFloor, as a constant of this file's own
static_assert(kLaneFloor == kFloor, "the rows' floor");

// The same sums from window i on.
inline RowSums sumsFrom(const RowSums& sums, size_t i) {
  RowSums r = sums;
  if (r.form == SumForm::kPrefix) {
    r.prefix += i;
    r.prefix2 += i;
  } else {
    r.s += i;
    r.s2 += i;
    if (r.form == SumForm::kSpread) r.t1 += i;
  }
  return r;
}

// The low 32-bit halves of two vectors of 64-bit lanes (truncated outputs, masks).
inline i32x4 lowHalves(i64x2 a, i64x2 b) {
  return __builtin_shufflevector(bitCast<i32x4>(a), bitCast<i32x4>(b), 0, 2, 4, 6);
}

// ---------------------------------------------------------------------------------------------
// Four doubles as two vectors of two: the lane set of SSE2, NEON64 and the portable vector
// types. `Isa` supplies the operations on pairs that the vector types lack or spell badly.

struct Pair {
  f64x2 h[2];
};
struct PairMask {
  i64x2 h[2];
};

inline Pair operator+(Pair a, Pair b) { return {{a.h[0] + b.h[0], a.h[1] + b.h[1]}}; }
inline Pair operator-(Pair a, Pair b) { return {{a.h[0] - b.h[0], a.h[1] - b.h[1]}}; }
inline Pair operator*(Pair a, Pair b) { return {{a.h[0] * b.h[0], a.h[1] * b.h[1]}}; }
inline Pair operator/(Pair a, Pair b) { return {{a.h[0] / b.h[0], a.h[1] / b.h[1]}}; }

template <typename Isa>
struct PairLanes {
  using D = Pair;
  using Mask = PairMask;
  static constexpr bool kPlainTails = Isa::kPlainTails;
  template <Statistic kStat, SumForm kForm, typename... Args>
  static int32_t certifyTail(Args... args) {
    return Isa::template certifyTail<kStat, kForm>(args...);
  }
  template <Statistic kStat, SumForm kForm, typename... Args>
  static void cappedTail(Args... args) {
    Isa::template cappedTail<kStat, kForm>(args...);
  }
  static constexpr bool kBlocked = Isa::kBlocked;
  static constexpr bool kMeanTable = Isa::kMeanTable;

  static D splat(double v) {
    const f64x2 p = {v, v};
    return {{p, p}};
  }
  static D loadD(const double* p) { return {{load<f64x2>(p), load<f64x2>(p + 2)}}; }
  static void storeD(double* p, D v) {
    store(static_cast<double*>(__builtin_assume_aligned(p, 16)), v.h[0]);
    store(static_cast<double*>(__builtin_assume_aligned(p + 2, 16)), v.h[1]);
  }
  static D fromInts(i32x4 v) { return {{Isa::halfDoubles(v, 0), Isa::halfDoubles(v, 1)}}; }
  static i32x4 truncate(D v) { return Isa::truncate(v.h[0], v.h[1]); }
  static D min(D a, D b) { return {{Isa::min(a.h[0], b.h[0]), Isa::min(a.h[1], b.h[1])}}; }
  static D max(D a, D b) { return {{Isa::max(a.h[0], b.h[0]), Isa::max(a.h[1], b.h[1])}}; }
  static Mask eq(D a, D b) { return {{a.h[0] == b.h[0], a.h[1] == b.h[1]}}; }
  static Mask lt(D a, D b) { return {{a.h[0] < b.h[0], a.h[1] < b.h[1]}}; }
  static D select(Mask m, D a, D b) {
    return {{m.h[0] ? a.h[0] : b.h[0], m.h[1] ? a.h[1] : b.h[1]}};
  }
  static bool none(Mask m) { return Isa::none(m.h[0], m.h[1]); }
  static i32x4 narrow(Mask m) { return lowHalves(m.h[0], m.h[1]); }
  static D reciprocalRoot(D a) {
    const f32x4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    const f32x4 r = one / Isa::root(Isa::toFloats(a.h[0], a.h[1]));
    return {{Isa::lowDoubles(r), Isa::highDoubles(r)}};
  }
  // p[k] = v[k] where mask lane k is set; the other lanes keep their words.
  static void storeWhere(int32_t* p, i32x4 mask, i32x4 v) {
    const i32x4 old = load<i32x4>(p);
    store(p, (v & mask) | (old & ~mask));
  }
  static void reciprocalRoots(const double* a, size_t n, double* out) {
    for (size_t u = 0; u < n; u += 4) storeD(out + u, reciprocalRoot(loadD(a + u)));
  }
  static void tableEntries(const double* table, i32x4 sums, D* m, D* t) {
    const f64x2 p0 = load<f64x2>(table + 2 * static_cast<size_t>(static_cast<uint32_t>(sums[0])));
    const f64x2 p1 = load<f64x2>(table + 2 * static_cast<size_t>(static_cast<uint32_t>(sums[1])));
    const f64x2 p2 = load<f64x2>(table + 2 * static_cast<size_t>(static_cast<uint32_t>(sums[2])));
    const f64x2 p3 = load<f64x2>(table + 2 * static_cast<size_t>(static_cast<uint32_t>(sums[3])));
    *m = {{__builtin_shufflevector(p0, p1, 0, 2), __builtin_shufflevector(p2, p3, 0, 2)}};
    *t = {{__builtin_shufflevector(p0, p1, 1, 3), __builtin_shufflevector(p2, p3, 1, 3)}};
  }
};

// ---------------------------------------------------------------------------------------------
// The certificate (points 3 to 6) for four windows.

template <typename L>
struct CertifyConstants {
  using D = typename L::D;
  D n, invN, maxGain, cLow, cHigh, zero, top, floor;
  explicit CertifyConstants(const RowConstants& k)
      : n(L::splat(k.n)),
        invN(L::splat(k.invN)),
        maxGain(L::splat(k.maxGain)),
        cLow(L::splat(k.cLow)),
        cHigh(L::splat(k.cHigh)),
        zero(L::splat(0.0)),
        top(L::splat(255.0)),
        floor(L::splat(kLaneFloor)) {}
};

// The windows' means and Â from i on (textMoments / imageMoments, with the floor that marks
// a degenerate window and keeps its lane finite).
template <typename L, Statistic kStat, SumForm kForm, bool kTable>
inline void quadMoments(const RowSums& r, const double* table, const CertifyConstants<L>& c,
                        size_t i, typename L::D* mean, typename L::D* a) {
  using D = typename L::D;
  D sum;
  D sum2;
  i32x4 sumInts = {0, 0, 0, 0};
  if (kForm == SumForm::kPrefix) {
    sumInts = bitCast<i32x4>(load<u32x4>(r.prefix + i + r.side) - load<u32x4>(r.prefix + i));
    sum = L::fromInts(sumInts);
    sum2 = L::fromInts(bitCast<i32x4>(load<u32x4>(r.prefix2 + i + r.side) -
                                   load<u32x4>(r.prefix2 + i)));
  } else {
    sum = L::loadD(r.s + i);
    if (kForm == SumForm::kExact) sum2 = L::loadD(r.s2 + i);
  }
  const D t = kForm == SumForm::kSpread ? L::loadD(r.t1 + i)
                                        : (c.n * sum2 - sum * sum) * c.invN;
  D spread;
  if (kStat == Statistic::kImage) {
    *mean = sum / c.n;
    spread = t;
  } else if (kTable) {
    D term;
    L::tableEntries(table, sumInts, mean, &term);
    spread = t + term;
  } else {
    const D q1 = sum / c.n;
    *mean = q1 / c.n;
    const D e = q1 - *mean;
    spread = t + c.n * (e * e);
  }
  *a = L::max(spread, c.floor);
}

// Both ends of the output of windows i..i+3 from their moments; for the text the agreeing
// grays written. Returns lo XOR hi.
template <typename L, Statistic kStat>
inline i32x4 quadBracket(typename L::D mean, typename L::D a, typename L::D recip,
                         const int32_t* line, unsigned shift, const CertifyConstants<L>& c,
                         size_t i, int32_t* lo, int32_t* hi, int32_t* target) {
  using D = typename L::D;
  const u32x4 words = load<u32x4>(line + i);
  const i32x4 bytes = bitCast<i32x4>((kStat == Statistic::kText ? words : words >> shift) & 0xFFu);
  const D value = L::fromInts(bytes);
  const D gLoRaw = recip * c.cLow;
  const D d = value - mean;
  // Clamp to 0..255; for the image, to the value alone where the channel is uniform (one clamp
  // serves both). A black text window gives 0 here (m = 0, d = 0) and is masked out below.
  D low = c.zero;
  D high = c.top;
  const typename L::Mask flat = L::eq(a, c.floor);
  if (kStat == Statistic::kImage) {
    low = L::select(flat, value, c.zero);
    high = L::select(flat, value, c.top);
  }
  const i32x4 o = L::truncate(L::min(L::max(mean + L::min(c.maxGain, gLoRaw) * d, low), high));
  i32x4 oHi = o;
  if (!L::none(L::lt(gLoRaw, c.maxGain))) {
    // Some lane below the cap: its other end too. Capped lanes give maxGain at both ends.
    const D gHi = L::min(c.maxGain, recip * c.cHigh);
    oHi = L::truncate(L::min(L::max(mean + gHi * d, low), high));
  }
  store(lo + i, o);
  store(hi + i, oHi);
  if (kStat == Statistic::kText) {
    // Opaque gray where both ends agree and the window is not black.
    const i32x4 agree = (o == oHi) & ~L::narrow(flat);
    const i32x4 opaque = {-0x1000000, -0x1000000, -0x1000000, -0x1000000};  // 0xFF000000
    L::storeWhere(target + i, agree, opaque | o | (o << 8) | (o << 16));
  }
  return o ^ oHi;
}

// Windows 0 .. count − count % 4 − 1; returns the number done, `pending` collects lo XOR hi.
template <typename L, Statistic kStat, SumForm kForm, bool kTable>
size_t certifyQuads(const RowSums& sums, const int32_t* __restrict line, unsigned shift,
                    size_t count, const RowConstants& k, int32_t* __restrict lo,
                    int32_t* __restrict hi, int32_t* __restrict target, int32_t* pending) {
  using D = typename L::D;
  const RowSums r = sums;
  const CertifyConstants<L> c(k);
  i32x4 differ = {0, 0, 0, 0};
  size_t i = 0;
  if (L::kBlocked) {
    constexpr size_t kBlock = 256;
    alignas(32) double blockMean[kBlock];
    alignas(32) double blockA[kBlock];
    alignas(32) double blockRecip[kBlock];
    while (i + 4 <= count) {
      const size_t end = count - i < kBlock ? (count - i) & ~size_t{3} : kBlock;
      for (size_t u = 0; u < end; u += 4) {
        D mean;
        D a;
        quadMoments<L, kStat, kForm, kTable>(r, k.meanTable, c, i + u, &mean, &a);
        L::storeD(blockMean + u, mean);
        L::storeD(blockA + u, a);
      }
      L::reciprocalRoots(blockA, end, blockRecip);
      for (size_t u = 0; u < end; u += 4) {
        differ |= quadBracket<L, kStat>(L::loadD(blockMean + u), L::loadD(blockA + u),
                                        L::loadD(blockRecip + u), line, shift, c, i + u, lo, hi,
                                        target);
      }
      i += end;
    }
  } else {
    for (; i + 4 <= count; i += 4) {
      D mean;
      D a;
      quadMoments<L, kStat, kForm, kTable>(r, k.meanTable, c, i, &mean, &a);
      differ |= quadBracket<L, kStat>(mean, a, L::reciprocalRoot(a), line, shift, c, i, lo, hi,
                                      target);
    }
  }
  *pending |= differ[0] | differ[1] | differ[2] | differ[3];
  return i;
}

// A whole row: the quads, then the tail in the plain row where the lane set has it inline
// (L::kPlainTails), else the last four windows once more, overlapping (the same values are
// written again, for less than a call of the plain row costs); a row of fewer than four
// windows is then the plain row's.
template <typename L, Statistic kStat, SumForm kForm, bool kTable>
int32_t certifyRow(const RowSums& sums, const int32_t* line, unsigned shift, size_t count,
                   const RowConstants& k, int32_t* lo, int32_t* hi, int32_t* target) {
  constexpr bool kText = kStat == Statistic::kText;
  if (!L::kPlainTails && count < 4) {
    return CertifyRow_C(kStat, sums, line, shift, count, k, lo, hi, target);
  }
  int32_t pending = 0;
  const size_t done =
      certifyQuads<L, kStat, kForm, kTable>(sums, line, shift, count, k, lo, hi, target, &pending);
  if (done == count) return pending;
  if constexpr (L::kPlainTails) {
    return pending | L::template certifyTail<kStat, kForm>(
                         sumsFrom(sums, done), line + done, shift, count - done, k, lo + done,
                         hi + done, kText ? target + done : target);
  } else {
    const size_t j = count - 4;
    certifyQuads<L, kStat, kForm, kTable>(sumsFrom(sums, j), line + j, shift, 4, k, lo + j,
                                          hi + j, kText ? target + j : target, &pending);
    return pending;
  }
}

// The statistic, the sums' form and the table, from the row's arguments, to one instantiation.
template <typename L>
int32_t certifyAny(Statistic stat, const RowSums& sums, const int32_t* line, unsigned shift,
                   size_t count, const RowConstants& k, int32_t* lo, int32_t* hi,
                   int32_t* target) {
  if (stat == Statistic::kText) {
    switch (sums.form) {
      case SumForm::kPrefix:
        if (L::kMeanTable && k.meanTable != nullptr) {
          return certifyRow<L, Statistic::kText, SumForm::kPrefix, L::kMeanTable>(
              sums, line, shift, count, k, lo, hi, target);
        }
        return certifyRow<L, Statistic::kText, SumForm::kPrefix, false>(sums, line, shift,
                                                                         count, k, lo, hi, target);
      case SumForm::kExact:
        return certifyRow<L, Statistic::kText, SumForm::kExact, false>(sums, line, shift, count,
                                                                        k, lo, hi, target);
      case SumForm::kSpread:
        return certifyRow<L, Statistic::kText, SumForm::kSpread, false>(sums, line, shift, count,
                                                                         k, lo, hi, target);
    }
  }
  switch (sums.form) {
    case SumForm::kPrefix:
      return certifyRow<L, Statistic::kImage, SumForm::kPrefix, false>(sums, line, shift, count,
                                                                        k, lo, hi, target);
    case SumForm::kExact:
      return certifyRow<L, Statistic::kImage, SumForm::kExact, false>(sums, line, shift, count,
                                                                       k, lo, hi, target);
    case SumForm::kSpread:
      break;
  }
  return certifyRow<L, Statistic::kImage, SumForm::kSpread, false>(sums, line, shift, count, k,
                                                                    lo, hi, target);
}

// ---------------------------------------------------------------------------------------------
// The capped rows (point 7) for four windows.

template <typename L, Statistic kStat, SumForm kForm>
void cappedQuads(const RowSums& sums, const int32_t* __restrict line, unsigned shift,
                 size_t count, double n, double maxGain, int32_t* __restrict out) {
  using D = typename L::D;
  constexpr bool kText = kStat == Statistic::kText;
  const RowSums r = sums;
  const D vn = L::splat(n);
  const D vg = L::splat(maxGain);
  const D zero = L::splat(0.0);
  const D top = L::splat(255.0);
  const i32x4 opaque = {-0x1000000, -0x1000000, -0x1000000, -0x1000000};  // 0xFF000000
  const unsigned by = kText ? 0u : shift;
  for (size_t i = 0; i + 4 <= count; i += 4) {
    D sum;
    i32x4 flat;  // degenerate windows
    if (kForm == SumForm::kPrefix) {
      const i32x4 d = bitCast<i32x4>(load<u32x4>(r.prefix + i + r.side) - load<u32x4>(r.prefix + i));
      sum = L::fromInts(d);
      if (kText) flat = d == 0;
    } else {
      sum = L::loadD(r.s + i);
      if (kText) flat = L::narrow(L::eq(sum, zero));
    }
    if (!kText) {
      D spread;
      if (kForm == SumForm::kSpread) {
        spread = L::loadD(r.t1 + i);
      } else {
        const D s2 = kForm == SumForm::kPrefix
                         ? L::fromInts(bitCast<i32x4>(load<u32x4>(r.prefix2 + i + r.side) -
                                                   load<u32x4>(r.prefix2 + i)))
                         : L::loadD(r.s2 + i);
        spread = vn * s2 - sum * sum;  // D, exact
      }
      flat = L::narrow(L::eq(spread, zero));
    }
    const i32x4 bytes = bitCast<i32x4>((load<u32x4>(line + i) >> by) & 0xFFu);
    const D m = kText ? sum / vn / vn : sum / vn;
    const i32x4 o = L::truncate(L::min(L::max(m + vg * (L::fromInts(bytes) - m), zero), top));
    if (kText) {
      L::storeWhere(out + i, ~flat, opaque | o | (o << 8) | (o << 16));
    } else {
      store(out + i, (bytes & flat) | (o & ~flat));
    }
  }
}

// A whole row, with its tail as in certifyRow.
template <typename L, Statistic kStat, SumForm kForm>
void cappedRow(const RowSums& sums, const int32_t* line, unsigned shift, size_t count, double n,
               double maxGain, int32_t* out) {
  if (!L::kPlainTails && count < 4) {
    CappedRow_C(kStat, sums, line, shift, count, n, maxGain, out);
    return;
  }
  cappedQuads<L, kStat, kForm>(sums, line, shift, count, n, maxGain, out);
  const size_t done = count & ~size_t{3};
  if (done == count) return;
  if constexpr (L::kPlainTails) {
    L::template cappedTail<kStat, kForm>(sumsFrom(sums, done), line + done, shift, count - done,
                                         n, maxGain, out + done);
  } else {
    const size_t j = count - 4;
    cappedQuads<L, kStat, kForm>(sumsFrom(sums, j), line + j, shift, 4, n, maxGain, out + j);
  }
}

template <typename L>
void cappedAny(Statistic stat, const RowSums& sums, const int32_t* line, unsigned shift,
               size_t count, double n, double maxGain, int32_t* out) {
  constexpr Statistic kText = Statistic::kText;
  constexpr Statistic kImage = Statistic::kImage;
  if (stat == kText) {
    // The text's sums never carry T1: a capped text row reads S alone.
    if (sums.form == SumForm::kPrefix) {
      cappedRow<L, kText, SumForm::kPrefix>(sums, line, shift, count, n, maxGain, out);
    } else {
      cappedRow<L, kText, SumForm::kExact>(sums, line, shift, count, n, maxGain, out);
    }
    return;
  }
  switch (sums.form) {
    case SumForm::kPrefix:
      cappedRow<L, kImage, SumForm::kPrefix>(sums, line, shift, count, n, maxGain, out);
      return;
    case SumForm::kExact:
      cappedRow<L, kImage, SumForm::kExact>(sums, line, shift, count, n, maxGain, out);
      return;
    case SumForm::kSpread:
      break;
  }
  cappedRow<L, kImage, SumForm::kSpread>(sums, line, shift, count, n, maxGain, out);
}

}  // namespace
}  // namespace kesta::enhance
