// The pencil sketch's blur passes and dodge, written once over a path's arithmetic and compiled
// once per instruction set (filters/sketch_portable.cpp, sketch_neon.cpp, sketch_avx2.cpp,
// sketch_avx512.cpp).
//
// Everything here sits in an unnamed namespace, so that every instruction-set file keeps its own
// copy: the linker can never hand an AVX-compiled function to a caller on the baseline path. For
// the same reason this file calls no inline function with external linkage (std::min); the
// helpers of pixel/simd.h and pixel/pixel.h have internal linkage.
//
// Lanes, not terms: every lane is one row (horizontal pass) or one column (vertical pass) and
// performs exactly the literal sequence of single-precision operations, product rounded then sum
// rounded, taps in ascending order, then the division by the weight sum and truncation. Nothing
// is regrouped and nothing is fused (the build forbids contraction).
//
// A path's arithmetic is a struct A (VectorArith below for the GCC/Clang vector types; the NEON
// ones in sketch_neon.cpp) with
//   Floats, Ints, kVector                  the vector types and their lanes
//   prepareWeights(weights, prepared)      the 121 weights in the form taps() reads
//   kGroup, taps(prepared, j)              the weights of taps j..j+kGroup-1 (kGroup <= 4)
//   pairTaps(prepared, g)                  .current: taps(59 + kGroup * g), .next: taps(kGroup * g),
//                                          the weights of group g of x's and of x + 1's chain
//   multiply<L>(v, w), multiplyAdd<L>(acc, v, w)
//                                          v * w(j+L), and acc + that product, each rounded
//   tap<L, kFirst>(acc, p, w)              one tap of U vectors: acc + v * w(j+L) (or the
//                                          product alone for a chain's first tap), p advanced
//   store<U>(p, v)                         U vectors of one window position
//   storeQuotients<U>(p, acc, sum)         store of trunc(acc / sum), the quotient rounded
//   toFloats(Ints), toInts(Floats), toFloats4(Int4), toInts4(Float4)
//   dodgeLevel(g, b)                       the dodge's level (VectorArith's says which)
//   kUnrollGroups                          whether the groups of taps of a position are unrolled
// How the lanes of a position sit in its vectors is the path's own affair: the blur reads and
// writes the window only through tap and store, and every operation is lane-wise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/sketch_internal.h"
#include "pixel/simd.h"

namespace kesta::sketch_detail {
namespace {

// Block positions and weight vectors are aligned to whole vectors, which lets a load become the
// memory operand of its multiplication.
template <typename V>
V loadAligned(const float* p) {
  return simd::load<V>(__builtin_assume_aligned(p, sizeof(V)));
}

template <typename V, typename S>
V splat(S s) {
  V v = {};
  for (size_t i = 0; i < sizeof(V) / sizeof(S); ++i) v[i] = s;
  return v;
}

template <typename T>
T smaller(T a, T b) {
  return a < b ? a : b;
}

// Taps of x + 1 that need no result of x: the blur pairs them with x's taps 59..117.
constexpr int kPairedTaps = kRadius - 1;

// Transposition in 4 x 4 tiles of 128-bit vectors, which every vector unit has.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// The arithmetic of the GCC/Clang vector types: SSE2, AVX2 and AVX-512 on x86, NEON on arm64, the
// plain lanes elsewhere. Weights are splatted, one vector per tap, so that the weight of a tap is
// one aligned load that can become the memory operand of its multiplication.
template <typename V, typename VI>
struct VectorArith {
  typedef V Floats;
  typedef VI Ints;
  static constexpr size_t kVector = sizeof(V) / sizeof(float);

  // kTaps * kVector floats.
  static void prepareWeights(const float* weights, float* prepared) {
    for (size_t j = 0; j < static_cast<size_t>(kTaps); ++j) {
      for (size_t l = 0; l < kVector; ++l) prepared[j * kVector + l] = weights[j];
    }
  }
  struct Taps {
    const float* at;
  };
  static Taps taps(const float* prepared, int tap) {
    return Taps{prepared + static_cast<size_t>(tap) * kVector};
  }
  // Group g of both chains of a position: x's taps 59 + g.., x + 1's taps g.. (one tap a group).
  struct PairTaps {
    Taps current;
    Taps next;
  };
  static PairTaps pairTaps(const float* prepared, int group) {
    return PairTaps{taps(prepared, kPairedTaps + group), taps(prepared, group)};
  }
  template <int L>
  static V multiply(V v, Taps w) {
    return v * loadAligned<V>(w.at + static_cast<size_t>(L) * kVector);
  }
  template <int L>
  static V multiplyAdd(V acc, V v, Taps w) {
    return acc + multiply<L>(v, w);
  }
  template <size_t U>
  static void store(float* p, const V (&v)[U]) {
    for (size_t u = 0; u < U; ++u) simd::store(p + u * kVector, v[u]);
  }
  // The position's results: trunc(acc / sum), as floats. The quotients lie in 0..255: the
  // conversions are in range, truncation toward zero.
  template <size_t U>
  static void storeQuotients(float* p, V (&acc)[U], float sum) {
    for (size_t u = 0; u < U; ++u) acc[u] = toFloats(toInts(acc[u] / splat<V>(sum)));
    store(p, acc);
  }
  static V toFloats(VI v) { return __builtin_convertvector(v, V); }
  static VI toInts(V v) { return __builtin_convertvector(v, VI); }
  // min(floor(255 * g / (255 - b)), 255) for g, b in 0..255, and 0 where b = 255. In single
  // precision 255 * g <= 65025 and 255 - b are exact, and a true quotient below 256 that is not
  // an integer lies at least 1/255 below the next integer, far more than the rounding error (at
  // most 2^-17 there), so truncation gives the integer quotient; one of 256 or more rounds to
  // 256 or more and is capped. Where b = 255 the divisor is made 1 and the level masked.
  static VI dodgeLevel(VI g, VI b) {
    const VI k255 = splat<VI>(int32_t{255});
    const VI full = b == k255;  // all ones where b = 255
    const VI divisor = (k255 - b) | (full & splat<VI>(int32_t{1}));
    const VI q = toInts(toFloats(g * k255) / toFloats(divisor));
    const VI over = q > k255;
    return ((q & ~over) | (k255 & over)) & ~full;
  }
  // One tap per group: with more, the compiler holds every weight vector of the group for the
  // U vectors and spills sums on SSE2 (twice the time on x86-64). The loop over the groups stays
  // rolled: unrolled it saves instructions but leaves the decoded-instruction cache.
  static constexpr int kGroup = 1;
  static constexpr bool kUnrollGroups = false;
  // One tap of U vectors: each load a memory operand of its multiplication (loaded into
  // registers first, six vectors and twelve sums would not fit SSE2's sixteen).
  template <int L, bool kFirst, size_t U>
  static void tap(V (&acc)[U], const float*& p, Taps w) {
    for (size_t u = 0; u < U; ++u) {
      const V product = multiply<L>(loadAligned<V>(p + u * kVector), w);
      if constexpr (kFirst) {
        acc[u] = product;
      } else {
        acc[u] = acc[u] + product;
      }
    }
    p += U * kVector;
  }
  static Float4 toFloats4(Int4 v) { return __builtin_convertvector(v, Float4); }
  static Int4 toInts4(Float4 v) { return __builtin_convertvector(v, Int4); }
};

// One tap of a chain of U vectors: acc = acc + v * w(j + L), or acc = v * w(j + L) for the
// chain's first tap (0 + p = p, every product being +0 or positive); v are the U vectors of the
// position at p, which moves on to the next position.
template <typename A, int L, bool kFirst, size_t U>
__attribute__((always_inline)) inline void chainTap(typename A::Floats (&acc)[U], const float*& p,
                                                    typename A::Taps w) {
  A::template tap<L, kFirst>(acc, p, w);
}

// kCount taps j..j+kCount-1 of one chain (the first of them its first tap when kFirst).
template <typename A, bool kFirst, int kCount, size_t U>
__attribute__((always_inline)) inline void chainGroup(typename A::Floats (&acc)[U], const float*& p,
                                                      typename A::Taps w) {
  chainTap<A, 0, kFirst>(acc, p, w);
  if constexpr (kCount > 1) chainTap<A, 1, false>(acc, p, w);
  if constexpr (kCount > 2) chainTap<A, 2, false>(acc, p, w);
  if constexpr (kCount > 3) chainTap<A, 3, false>(acc, p, w);
}

// kCount taps of two chains side by side, each with its own weights (the first of b's its first
// tap when kFirstB).
template <typename A, bool kFirstB, int kCount, size_t U>
__attribute__((always_inline)) inline void pairGroup(typename A::Floats (&a)[U], const float*& pa,
                                                     typename A::Taps wa,
                                                     typename A::Floats (&b)[U], const float*& pb,
                                                     typename A::Taps wb) {
  chainTap<A, 0, false>(a, pa, wa);
  chainTap<A, 0, kFirstB>(b, pb, wb);
  if constexpr (kCount > 1) {
    chainTap<A, 1, false>(a, pa, wa);
    chainTap<A, 1, false>(b, pb, wb);
  }
  if constexpr (kCount > 2) {
    chainTap<A, 2, false>(a, pa, wa);
    chainTap<A, 2, false>(b, pb, wb);
  }
  if constexpr (kCount > 3) {
    chainTap<A, 3, false>(a, pa, wa);
    chainTap<A, 3, false>(b, pb, wb);
  }
}

// kCount taps j.. of one chain, in the path's groups of A::kGroup taps.
template <typename A, int kCount, size_t U>
__attribute__((always_inline)) inline void chainRun(typename A::Floats (&acc)[U], const float*& p,
                                                    const float* weights, int j) {
  constexpr int kHere = kCount < A::kGroup ? kCount : A::kGroup;
  chainGroup<A, false, kHere>(acc, p, A::taps(weights, j));
  if constexpr (kCount > kHere) chainRun<A, kCount - kHere>(acc, p, weights, j + kHere);
}

// The recursive blur of one stretch of a line, for a block of lanes. Position p of the stretch
// holds its lanes at at + p * lanes; the kRadius positions before it hold this pass's results (or
// zero padding at the picture's start), the kRadius after it the inputs (or zero padding past the
// end). For every lane and every x from 0 up to n - 1:
//   acc = round(...round(round(v[x - 60] * w[0]) + round(v[x - 59] * w[1]))... + v[x + 60] * w[120])
//   v[x] = trunc(acc / sums[x])
// where the taps before x already hold this pass's results. A tap outside the picture reads the
// zero padding: it adds +0, which leaves the partial sum unchanged, so the chain equals the
// literal one that skips the tap; sums[x] holds the weight sum of the inside taps.
//
// The chain of x + 1 reads v[x] first at its tap 59, so its taps 0..58 run beside taps 59..120 of
// x: two independent chains per vector hide the latency of the adds. Taps go in groups of four,
// whose weights a path may hold in one register.
template <typename A, int U>
void blurStretch(float* at, size_t n, size_t before, size_t after, const float* prepared,
                 const float* sums) {
  typedef typename A::Floats V;
  constexpr size_t kU = static_cast<size_t>(U);
  constexpr ptrdiff_t kLanes = static_cast<ptrdiff_t>(A::kVector) * U;
  constexpr int G = A::kGroup;                  // taps whose weights taps() gives at once
  constexpr ptrdiff_t kStep = G * kLanes;       // a group's positions
  constexpr int kPaired = kPairedTaps;          // taps of x + 1 that need no result of x
  constexpr int kGroups = kPaired / G;          // whole groups among them
  constexpr int kRest = kPaired - G * kGroups;  // and the taps after those
  constexpr int kAlone = kTaps - 2 * kPaired;   // taps 118..120 of x
  static_assert(G >= 1 && G <= 4 && kGroups >= 2, "groups of one to four taps");
  // The line's positions, relative to the stretch: lo..hi-1; the window's slots beyond are the
  // padding. A group of taps that reads padding only adds +0 to a sum that is +0 or positive,
  // which changes nothing, so near the line's ends such groups are skipped.
  const ptrdiff_t lo = -static_cast<ptrdiff_t>(before);
  const ptrdiff_t hi = static_cast<ptrdiff_t>(n + after);
  const ptrdiff_t firstInside = lo + kPaired;  // from here on x + 1 reads no padding on the left
  const ptrdiff_t lastInside = hi - kRadius;   // and before here x reads none on the right

  V current[kU] = {};  // x's chain, taps 0..58 done
  {
    const float* const weights = prepared;
    const float* taps = at - kRadius * kLanes;  // taps 0..58 of x = 0
    for (int g = 0; g < kGroups; ++g) {
      if (G * g - kRadius + G - 1 >= lo) {
        chainGroup<A, false, G>(current, taps, A::taps(weights, G * g));
      } else {
        taps += kStep;
      }
    }
    if constexpr (kRest > 0) {
      if (G * kGroups - kRadius + kRest - 1 >= lo) {
        chainGroup<A, false, kRest>(current, taps, A::taps(weights, G * kGroups));
      }
    }
  }
  for (ptrdiff_t x = 0; x < static_cast<ptrdiff_t>(n); ++x) {
    const float* const weights = prepared;
    const float* currentTaps = at + (x - 1) * kLanes;     // tap 59 of x
    const float* nextTaps = at + (x - kPaired) * kLanes;  // tap 0 of x + 1
    if (x >= firstInside && x < lastInside) {
      V next[kU];
      const typename A::PairTaps w0 = A::pairTaps(weights, 0);
      pairGroup<A, true, G>(current, currentTaps, w0.current, next, nextTaps, w0.next);
      if constexpr (A::kUnrollGroups) {
// Unrolled, the groups save the loop's counter and branch (GCC and Clang honour this).
#pragma GCC unroll 16
        for (int g = 1; g < kGroups; ++g) {
          const typename A::PairTaps w = A::pairTaps(weights, g);
          pairGroup<A, false, G>(current, currentTaps, w.current, next, nextTaps, w.next);
        }
      } else {
        for (int g = 1; g < kGroups; ++g) {
          const typename A::PairTaps w = A::pairTaps(weights, g);
          pairGroup<A, false, G>(current, currentTaps, w.current, next, nextTaps, w.next);
        }
      }
      if constexpr (kRest > 0) {
        const typename A::PairTaps w = A::pairTaps(weights, kGroups);
        pairGroup<A, false, kRest>(current, currentTaps, w.current, next, nextTaps, w.next);
      }
      chainRun<A, kAlone>(current, currentTaps, weights, 2 * kPaired);
      A::storeQuotients(at + x * kLanes, current, sums[x]);
      for (size_t u = 0; u < kU; ++u) current[u] = next[u];
      continue;
    }
    // Near an end: x's group g reads positions x - 1 + G * g.., that of x + 1 positions
    // x - 59 + G * g..; either may lie in the padding. Of the whole groups, x's are live up to
    // group liveCurrent, those of x + 1 from group liveNext on.
    V next[kU] = {};
    const ptrdiff_t reachRight = hi - x + 1;  // >= 2
    const ptrdiff_t reachLeft = lo - x + kPaired - (G - 1);
    const int liveCurrent =
        static_cast<int>(smaller<ptrdiff_t>(kGroups, (reachRight + G - 1) / G));
    const int liveNext =
        reachLeft <= 0 ? 0 : static_cast<int>(smaller<ptrdiff_t>(kGroups, (reachLeft + G - 1) / G));
    int g = 0;
    for (; g < smaller(liveCurrent, liveNext); ++g) {
      chainGroup<A, false, G>(current, currentTaps, A::taps(weights, kPaired + G * g));
      nextTaps += kStep;
    }
    for (; g < liveCurrent; ++g) {
      const typename A::PairTaps w = A::pairTaps(weights, g);
      pairGroup<A, false, G>(current, currentTaps, w.current, next, nextTaps, w.next);
    }
    if (g < liveNext) {
      currentTaps += (liveNext - g) * kStep;
      nextTaps += (liveNext - g) * kStep;
      g = liveNext;
    }
    for (; g < kGroups; ++g) {
      chainGroup<A, false, G>(next, nextTaps, A::taps(weights, G * g));
      currentTaps += kStep;
    }
    if constexpr (kRest > 0) {
      const bool currentLive = x - 1 + G * kGroups < hi;
      const bool nextLive = x - kPaired + G * kGroups + kRest - 1 >= lo;
      const typename A::Taps wCurrent = A::taps(weights, kPaired + G * kGroups);
      const typename A::Taps wNext = A::taps(weights, G * kGroups);
      if (currentLive && nextLive) {
        pairGroup<A, false, kRest>(current, currentTaps, wCurrent, next, nextTaps, wNext);
      } else if (currentLive) {
        chainGroup<A, false, kRest>(current, currentTaps, wCurrent);
      } else if (nextLive) {
        chainGroup<A, false, kRest>(next, nextTaps, wNext);
      }
    }
    if (x - 1 + kPaired < hi) {
      currentTaps = at + (x - 1 + kPaired) * kLanes;
      chainRun<A, kAlone>(current, currentTaps, weights, 2 * kPaired);
    }
    A::storeQuotients(at + x * kLanes, current, sums[x]);
    for (size_t u = 0; u < kU; ++u) current[u] = next[u];
  }
}

// Colour dodge of one vector: t = min(g + (g * b) / (255 - b), 255) with the integer quotient,
// and black where b = 255 (divisor 0). As g is an integer, g + floor(g * b / (255 - b)) is
// floor(255 * g / (255 - b)): the path's dodgeLevel. g is the lowest byte of the gray word, b
// the blurred value.
template <typename A>
__attribute__((always_inline)) inline typename A::Ints dodgeVector(typename A::Ints grayWord,
                                                                   typename A::Ints b) {
  typedef typename A::Ints VI;
  const VI t = A::dodgeLevel(grayWord & splat<VI>(int32_t{255}), b);
  return t * splat<VI>(int32_t{0x010101}) | splat<VI>(static_cast<int32_t>(0xFF000000u));
}

// out[i] = dodge(gray[i], blurred[i]); out may be gray or blurred.
template <typename A>
void dodgeRow(const int32_t* gray, const int32_t* blurred, int32_t* out, size_t n) {
  typedef typename A::Ints VI;
  constexpr size_t kVector = A::kVector;
  size_t i = 0;
  for (; i + kVector <= n; i += kVector) {
    simd::store(out + i, dodgeVector<A>(simd::load<VI>(gray + i), simd::load<VI>(blurred + i)));
  }
  if (i < n) {  // the tail through the same vector code, in zero-padded copies
    int32_t g[kVector] = {};
    int32_t b[kVector] = {};
    const size_t rest = n - i;
    std::memcpy(g, gray + i, rest * sizeof(int32_t));
    std::memcpy(b, blurred + i, rest * sizeof(int32_t));
    simd::store(g, dodgeVector<A>(simd::load<VI>(g), simd::load<VI>(b)));
    std::memcpy(out + i, g, rest * sizeof(int32_t));
  }
}

template <typename A, int U>
constexpr int lanesOf() {
  return static_cast<int>(A::kVector) * U;
}

// The weight sum at position p of a line of n: the weights of the taps inside the line, added
// in ascending order (tap j reads position p + j - 60).
inline float insideSum(const float* weights, size_t p, size_t n) {
  constexpr size_t kReach = kRadius;
  float sum = 0.0f;
  for (size_t j = 0; j < 2 * kReach + 1; ++j) {
    if (p + j >= kReach && p + j < n + kReach) sum = sum + weights[j];
  }
  return sum;
}

// The weight sums of a line of n positions, made once per pass. Only the positions within 60 of
// an end miss taps; all others share `full`, the sum of all 121 in the same order.
struct LineSums {
  size_t n;
  float full;
  float ends[2 * kRadius];  // a short line: every position; else the first 60, then the last 60

  LineSums(const float* weights, float fullSum, size_t length) : n(length), full(fullSum), ends() {
    constexpr size_t kReach = kRadius;
    if (n <= 2 * kReach) {
      for (size_t p = 0; p < n; ++p) ends[p] = insideSum(weights, p, n);
      return;
    }
    for (size_t p = 0; p < kReach; ++p) {
      ends[p] = insideSum(weights, p, n);
      ends[kReach + p] = insideSum(weights, n - kReach + p, n);
    }
  }

  float at(size_t p) const {
    constexpr size_t kReach = kRadius;
    if (n <= 2 * kReach || p < kReach) return ends[p];
    if (p >= n - kReach) return ends[p - (n - 2 * kReach)];
    return full;
  }
};

// One pass along a line of n positions (kLanes rows, or kLanes columns), through the window of
// kChunk + 2 * kRadius positions: blur kChunk positions, write their results back, keep the last
// kRadius results and the next kRadius inputs in front, load the next kChunk inputs behind them.
// load(p0, p1, slots) puts positions p0..p1-1 of the line into consecutive slots (only the lanes
// that hold data, `used` of them: the others stay zero, and zeros blur to zeros); store(p0, p1,
// slots) writes them back. The window's first slots and those past the line's end are zeros, the
// padding.
template <typename A, int U, typename Load, typename Store>
void blurLine(const Job& job, const LineSums& lineSums, size_t used, Load load, Store store) {
  const size_t n = lineSums.n;
  constexpr size_t kLanes = static_cast<size_t>(lanesOf<A, U>());
  constexpr size_t kReach = kRadius;
  constexpr size_t kSlots = kChunk + 2 * kReach;
  float* const window = job.window;
  float* const at = window + kReach * kLanes;  // the slot of the stretch's first position
  const size_t first = smaller(n, kChunk + kReach);
  if (used < kLanes) {
    std::memset(window, 0, kSlots * kLanes * sizeof(float));
  } else {
    std::memset(window, 0, kReach * kLanes * sizeof(float));
    std::memset(at + first * kLanes, 0, (kSlots - kReach - first) * kLanes * sizeof(float));
  }
  load(size_t{0}, first, at);
  for (size_t base = 0;; base += kChunk) {
    const size_t m = smaller(kChunk, n - base);
    for (size_t k = 0; k < m; ++k) job.sums[k] = lineSums.at(base + k);
    blurStretch<A, U>(at, m, base, n - base - m, job.weightVectors, job.sums);
    store(base, base + m, static_cast<const float*>(at));
    if (base + m == n) break;
    std::memmove(window, window + kChunk * kLanes, 2 * kReach * kLanes * sizeof(float));
    const size_t p0 = base + kChunk + kReach;  // first position not loaded yet
    size_t p1 = p0;
    if (p0 < n) {
      p1 = smaller(n, p0 + kChunk);
      load(p0, p1, at + kReach * kLanes);
    }
    // Slots past the line's end: padding (those before p0 are zero already).
    std::memset(at + (p1 - base - kChunk) * kLanes, 0, (p0 + kChunk - p1) * kLanes * sizeof(float));
  }
}

// Rows a, b, c, d become columns.
template <typename T>
void transpose4(T& a, T& b, T& c, T& d) {
  const T ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const T ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const T cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const T cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

inline float inverse(int32_t grayWord) { return static_cast<float>(255 - (grayWord & 255)); }

// slots[x * lanes + r] = 255 - (lowest byte of first[r * width + x]) for r < rows, x < count:
// the inverse gray values, read from the gray words.
template <typename A>
void rowsIntoSlots(const int32_t* first, size_t width, size_t rows, size_t count,
                          float* slots, size_t lanes) {
  size_t r = 0;
  for (; r + 4 <= rows; r += 4) {
    const int32_t* row = first + r * width;
    size_t x = 0;
    for (; x + 4 <= count; x += 4) {
      Float4 v[4];
      for (size_t i = 0; i < 4; ++i) {
        v[i] = A::toFloats4(~simd::load<Int4>(row + i * width + x) & 255);
      }
      transpose4(v[0], v[1], v[2], v[3]);
      for (size_t i = 0; i < 4; ++i) simd::store(slots + (x + i) * lanes + r, v[i]);
    }
    for (; x < count; ++x) {
      for (size_t i = 0; i < 4; ++i) slots[x * lanes + r + i] = inverse(row[i * width + x]);
    }
  }
  for (; r < rows; ++r) {
    const int32_t* row = first + r * width;
    for (size_t x = 0; x < count; ++x) slots[x * lanes + r] = inverse(row[x]);
  }
}

// first[r * width + x] = slots[x * lanes + r].
template <typename A>
void slotsIntoRows(const float* slots, size_t lanes, size_t count, int32_t* first,
                          size_t width, size_t rows) {
  size_t r = 0;
  for (; r + 4 <= rows; r += 4) {
    int32_t* row = first + r * width;
    size_t x = 0;
    for (; x + 4 <= count; x += 4) {
      Float4 v[4];
      for (size_t i = 0; i < 4; ++i) v[i] = simd::load<Float4>(slots + (x + i) * lanes + r);
      transpose4(v[0], v[1], v[2], v[3]);
      for (size_t i = 0; i < 4; ++i) {
        simd::store(row + i * width + x, A::toInts4(v[i]));
      }
    }
    for (; x < count; ++x) {
      for (size_t i = 0; i < 4; ++i) row[i * width + x] = static_cast<int32_t>(slots[x * lanes + r + i]);
    }
  }
  for (; r < rows; ++r) {
    int32_t* row = first + r * width;
    for (size_t x = 0; x < count; ++x) row[x] = static_cast<int32_t>(slots[x * lanes + r]);
  }
}

// Step 1 and the horizontal pass over rows [top, bottom), kLanes rows at a time: the block's
// gray words into `sketch`, then the block transposed into the window (one slot per pixel, one
// lane per row) and back: the inverse gray values from those words, the results into `pixels`.
template <typename A, int U>
void horizontalPass(const Job& job, size_t top, size_t bottom) {
  constexpr size_t kLanes = static_cast<size_t>(lanesOf<A, U>());
  const size_t width = static_cast<size_t>(job.width);
  const LineSums lineSums(job.weights, job.fullSum, width);
  for (size_t y0 = top; y0 < bottom; y0 += kLanes) {
    const size_t rows = smaller(bottom - y0, kLanes);
    int32_t* const grays = job.sketch + y0 * width;
    int32_t* const first = job.pixels + y0 * width;
    job.grayWords(first, grays, rows * width, nullptr);
    blurLine<A, U>(
        job, lineSums, rows,
        [=](size_t p0, size_t p1, float* slots) {
          rowsIntoSlots<A>(grays + p0, width, rows, p1 - p0, slots, kLanes);
        },
        [=](size_t p0, size_t p1, const float* slots) {
          slotsIntoRows<A>(slots, kLanes, p1 - p0, first + p0, width, rows);
        });
  }
}

// Vertical pass over columns [left, right), kLanes columns at a time: a strip's rows are
// contiguous in the window already.
template <typename A, int U>
void verticalPass(const Job& job, size_t left, size_t right) {
  typedef typename A::Floats V;
  typedef typename A::Ints VI;
  constexpr size_t kLanes = static_cast<size_t>(lanesOf<A, U>());
  constexpr size_t kVector = A::kVector;
  const size_t width = static_cast<size_t>(job.width);
  const size_t height = static_cast<size_t>(job.height);
  const LineSums lineSums(job.weights, job.fullSum, height);
  for (size_t x0 = left; x0 < right; x0 += kLanes) {
    const size_t columns = smaller(right - x0, kLanes);
    int32_t* const first = job.pixels + x0;
    blurLine<A, U>(
        job, lineSums, columns,
        [=](size_t p0, size_t p1, float* slots) {
          for (size_t y = p0; y < p1; ++y, slots += kLanes) {
            const int32_t* src = first + y * width;
            if (columns == kLanes) {
              for (size_t u = 0; u < U; ++u) {
                simd::store(slots + u * kVector,
                            A::toFloats(simd::load<VI>(src + u * kVector)));
              }
            } else {
              for (size_t c = 0; c < columns; ++c) slots[c] = static_cast<float>(src[c]);
            }
          }
        },
        [=](size_t p0, size_t p1, const float* slots) {
          for (size_t y = p0; y < p1; ++y, slots += kLanes) {
            int32_t* dst = first + y * width;
            if (columns == kLanes) {
              for (size_t u = 0; u < U; ++u) {
                simd::store(dst + u * kVector,
                            A::toInts(simd::load<V>(slots + u * kVector)));
              }
            } else {
              for (size_t c = 0; c < columns; ++c) dst[c] = static_cast<int32_t>(slots[c]);
            }
          }
        });
  }
}

typedef void (*DodgeRow)(const int32_t* gray, const int32_t* blurred, int32_t* out, size_t n);

// The kernel of a path; its dodge is dodgeRow unless the path brings a row function of its own.
template <typename A, int U, DodgeRow kDodge = dodgeRow<A>>
constexpr Kernel kernelOf() {
  return Kernel{lanesOf<A, U>(), static_cast<int>(A::kVector), kDodge,
                A::prepareWeights, horizontalPass<A, U>, verticalPass<A, U>};
}

}  // namespace
}  // namespace kesta::sketch_detail
