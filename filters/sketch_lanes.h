// The pencil sketch's blur passes and dodge, written once over a vector type and compiled once
// per instruction set (filters/sketch_portable.cpp, sketch_avx2.cpp, sketch_avx512.cpp).
//
// Everything here sits in an unnamed namespace, so that every instruction-set file keeps its own
// copy: the linker can never hand an AVX-compiled function to a caller on the baseline path. For
// the same reason this file calls no inline function with external linkage (std::min, pixel.h).
//
// Lanes, not terms: every lane is one row (horizontal pass) or one column (vertical pass) and
// performs exactly the literal sequence of single-precision operations, product rounded then sum
// rounded, taps in ascending order, then the division by the weight sum and truncation. Nothing
// is regrouped and nothing is fused (the build forbids contraction).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/sketch_internal.h"

namespace kesta::sketch_detail {
namespace {

template <typename V>
V loadVector(const void* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V>
void storeVector(void* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// Block positions and weight vectors are aligned to whole vectors, which lets a load become the
// memory operand of its multiplication.
template <typename V>
V loadAligned(const float* p) {
  return loadVector<V>(__builtin_assume_aligned(p, sizeof(V)));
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
// x: two independent chains per vector hide the latency of the adds.
template <typename V, typename VI, int U>
void blurStretch(float* at, size_t n, const float* weightVectors, const float* sums) {
  constexpr ptrdiff_t kVector = sizeof(V) / sizeof(float);
  constexpr ptrdiff_t kLanes = kVector * U;
  constexpr int kPaired = kRadius - 1;  // taps of x + 1 that need no result of x
  V current[static_cast<size_t>(U)];   // x's chain, taps 0..58 done
  for (int u = 0; u < U; ++u) current[u] = V{};
  for (int i = 0; i < kPaired; ++i) {  // taps 0..58 of x = 0: earlier results or padding
    const V w = loadAligned<V>(weightVectors + i * kVector);
    const float* taps = at + (i - kRadius) * kLanes;
    for (int u = 0; u < U; ++u) current[u] = current[u] + loadAligned<V>(taps + u * kVector) * w;
  }
  for (ptrdiff_t x = 0; x < static_cast<ptrdiff_t>(n); ++x) {
    V next[static_cast<size_t>(U)];
    for (int u = 0; u < U; ++u) next[u] = V{};
    const float* currentTaps = at + (x - 1) * kLanes;     // tap 59 of x
    const float* nextTaps = at + (x - kPaired) * kLanes;  // tap 0 of x + 1
    for (int i = 0; i < kPaired; ++i) {
      const V wCurrent = loadAligned<V>(weightVectors + (kPaired + i) * kVector);
      const V wNext = loadAligned<V>(weightVectors + i * kVector);
      for (int u = 0; u < U; ++u) {
        current[u] = current[u] + loadAligned<V>(currentTaps + i * kLanes + u * kVector) * wCurrent;
        next[u] = next[u] + loadAligned<V>(nextTaps + i * kLanes + u * kVector) * wNext;
      }
    }
    for (int j = 2 * kPaired; j < kTaps; ++j) {  // taps 118..120 of x, alone
      const V w = loadAligned<V>(weightVectors + j * kVector);
      const float* taps = at + (x + j - kRadius) * kLanes;
      for (int u = 0; u < U; ++u) current[u] = current[u] + loadAligned<V>(taps + u * kVector) * w;
    }
    const V sum = splat<V>(sums[x]);
    float* out = at + x * kLanes;
    for (int u = 0; u < U; ++u) {
      // Quotients lie in 0..255: the conversions are in range, truncation toward zero.
      const VI value = __builtin_convertvector(current[u] / sum, VI);
      storeVector(out + u * kVector, __builtin_convertvector(value, V));
      current[u] = next[u];
    }
  }
}

// Colour dodge of one vector: t = min(g + (g * b) / (255 - b), 255) with the integer quotient,
// and black where b = 255 (divisor 0). The quotient is taken in single precision: g * b <= 65025
// is exact, and a true quotient below 256 lies at least 1/255 below the next integer, far more
// than the rounding error (at most 2^-17 there), so truncation gives the integer quotient; a true
// quotient of 256 or more rounds to 256 or more and is capped anyway.
template <typename V, typename VI>
__attribute__((always_inline)) inline VI dodgeVector(VI g, VI b) {
  const VI k255 = splat<VI>(int32_t{255});
  const VI full = b == k255;  // all ones where b = 255
  const VI divisor = (k255 - b) | (full & splat<VI>(int32_t{1}));
  const V q = (__builtin_convertvector(g, V) * __builtin_convertvector(b, V)) /
              __builtin_convertvector(divisor, V);
  VI t = g + __builtin_convertvector(q, VI);
  const VI over = t > k255;
  t = ((t & ~over) | (k255 & over)) & ~full;
  return t | (t << splat<VI>(int32_t{8})) | (t << splat<VI>(int32_t{16})) |
         splat<VI>(static_cast<int32_t>(0xFF000000u));
}

// out[i] = dodge(gray[i], blurred[i]); out may be gray or blurred.
template <typename V, typename VI>
void dodgeRow(const int32_t* gray, const int32_t* blurred, int32_t* out, size_t n) {
  constexpr size_t kVector = sizeof(V) / sizeof(float);
  size_t i = 0;
  for (; i + kVector <= n; i += kVector) {
    storeVector(out + i, dodgeVector<V, VI>(loadVector<VI>(gray + i), loadVector<VI>(blurred + i)));
  }
  if (i < n) {  // the tail through the same vector code, in zero-padded copies
    int32_t g[kVector] = {};
    int32_t b[kVector] = {};
    const size_t rest = n - i;
    std::memcpy(g, gray + i, rest * sizeof(int32_t));
    std::memcpy(b, blurred + i, rest * sizeof(int32_t));
    storeVector(g, dodgeVector<V, VI>(loadVector<VI>(g), loadVector<VI>(b)));
    std::memcpy(out + i, g, rest * sizeof(int32_t));
  }
}

template <typename V, int U>
constexpr int lanesOf() {
  return static_cast<int>(sizeof(V) / sizeof(float)) * U;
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
// that hold data: the others stay zero, and zeros blur to zeros); store(p0, p1, slots) writes them
// back. The window's first slots and those past the line's end are zeros, the padding.
template <typename V, typename VI, int U, typename Load, typename Store>
void blurLine(const Job& job, const LineSums& lineSums, Load load, Store store) {
  const size_t n = lineSums.n;
  constexpr size_t kLanes = static_cast<size_t>(lanesOf<V, U>());
  constexpr size_t kReach = kRadius;
  constexpr size_t kSlots = kChunk + 2 * kReach;
  float* const window = job.window;
  float* const at = window + kReach * kLanes;  // the slot of the stretch's first position
  std::memset(window, 0, kSlots * kLanes * sizeof(float));
  load(size_t{0}, smaller(n, kChunk + kReach), at);
  for (size_t base = 0;; base += kChunk) {
    const size_t m = smaller(kChunk, n - base);
    for (size_t k = 0; k < m; ++k) job.sums[k] = lineSums.at(base + k);
    blurStretch<V, VI, U>(at, m, job.weightVectors, job.sums);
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

// Transposition in 4 x 4 tiles of 128-bit vectors, which every vector unit has.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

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

// slots[x * lanes + r] = first[r * width + x] for r < rows, x < count.
inline void rowsIntoSlots(const int32_t* first, size_t width, size_t rows, size_t count,
                          float* slots, size_t lanes) {
  size_t r = 0;
  for (; r + 4 <= rows; r += 4) {
    const int32_t* row = first + r * width;
    size_t x = 0;
    for (; x + 4 <= count; x += 4) {
      Float4 v[4];
      for (size_t i = 0; i < 4; ++i) {
        v[i] = __builtin_convertvector(loadVector<Int4>(row + i * width + x), Float4);
      }
      transpose4(v[0], v[1], v[2], v[3]);
      for (size_t i = 0; i < 4; ++i) storeVector(slots + (x + i) * lanes + r, v[i]);
    }
    for (; x < count; ++x) {
      for (size_t i = 0; i < 4; ++i) slots[x * lanes + r + i] = static_cast<float>(row[i * width + x]);
    }
  }
  for (; r < rows; ++r) {
    const int32_t* row = first + r * width;
    for (size_t x = 0; x < count; ++x) slots[x * lanes + r] = static_cast<float>(row[x]);
  }
}

// first[r * width + x] = slots[x * lanes + r], the inverse of rowsIntoSlots.
inline void slotsIntoRows(const float* slots, size_t lanes, size_t count, int32_t* first,
                          size_t width, size_t rows) {
  size_t r = 0;
  for (; r + 4 <= rows; r += 4) {
    int32_t* row = first + r * width;
    size_t x = 0;
    for (; x + 4 <= count; x += 4) {
      Float4 v[4];
      for (size_t i = 0; i < 4; ++i) v[i] = loadVector<Float4>(slots + (x + i) * lanes + r);
      transpose4(v[0], v[1], v[2], v[3]);
      for (size_t i = 0; i < 4; ++i) {
        storeVector(row + i * width + x, __builtin_convertvector(v[i], Int4));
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

// Horizontal pass, kLanes rows at a time, transposed into the window (one slot per pixel, one
// lane per row) and back. Results go back into `pixels` only behind the positions loaded, so
// every load still sees step 1's values.
template <typename V, typename VI, int U>
void horizontalPass(const Job& job) {
  constexpr size_t kLanes = static_cast<size_t>(lanesOf<V, U>());
  const size_t width = static_cast<size_t>(job.width);
  const size_t height = static_cast<size_t>(job.height);
  const LineSums lineSums(job.weights, job.fullSum, width);
  for (size_t y0 = 0; y0 < height; y0 += kLanes) {
    const size_t rows = smaller(height - y0, kLanes);
    int32_t* const first = job.pixels + y0 * width;
    blurLine<V, VI, U>(
        job, lineSums,
        [=](size_t p0, size_t p1, float* slots) {
          rowsIntoSlots(first + p0, width, rows, p1 - p0, slots, kLanes);
        },
        [=](size_t p0, size_t p1, const float* slots) {
          slotsIntoRows(slots, kLanes, p1 - p0, first + p0, width, rows);
        });
  }
}

// Vertical pass, kLanes columns at a time: a strip's rows are contiguous in the window already.
template <typename V, typename VI, int U>
void verticalPass(const Job& job) {
  constexpr size_t kLanes = static_cast<size_t>(lanesOf<V, U>());
  constexpr size_t kVector = sizeof(V) / sizeof(float);
  const size_t width = static_cast<size_t>(job.width);
  const size_t height = static_cast<size_t>(job.height);
  const LineSums lineSums(job.weights, job.fullSum, height);
  for (size_t x0 = 0; x0 < width; x0 += kLanes) {
    const size_t columns = smaller(width - x0, kLanes);
    int32_t* const first = job.pixels + x0;
    blurLine<V, VI, U>(
        job, lineSums,
        [=](size_t p0, size_t p1, float* slots) {
          for (size_t y = p0; y < p1; ++y, slots += kLanes) {
            const int32_t* src = first + y * width;
            if (columns == kLanes) {
              for (size_t u = 0; u < U; ++u) {
                storeVector(slots + u * kVector,
                            __builtin_convertvector(loadVector<VI>(src + u * kVector), V));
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
                storeVector(dst + u * kVector,
                            __builtin_convertvector(loadVector<V>(slots + u * kVector), VI));
              }
            } else {
              for (size_t c = 0; c < columns; ++c) dst[c] = static_cast<int32_t>(slots[c]);
            }
          }
        });
  }
}

template <typename V, typename VI, int U>
void runJob(const Job& job) {
  constexpr size_t kVector = sizeof(V) / sizeof(float);
  for (size_t j = 0; j < static_cast<size_t>(kTaps); ++j) {
    for (size_t l = 0; l < kVector; ++l) job.weightVectors[j * kVector + l] = job.weights[j];
  }
  horizontalPass<V, VI, U>(job);
  verticalPass<V, VI, U>(job);
  // The dodge as one sequential sweep: blended inside the strips, the gray values' lines would
  // come back from memory one row apart.
  const size_t n = static_cast<size_t>(job.width) * static_cast<size_t>(job.height);
  dodgeRow<V, VI>(job.sketch, job.pixels, job.sketch, n);
}

template <typename V, typename VI, int U>
constexpr Kernel kernelOf() {
  return Kernel{lanesOf<V, U>(), static_cast<int>(sizeof(V) / sizeof(float)), runJob<V, VI, U>,
                dodgeRow<V, VI>};
}

}  // namespace
}  // namespace kesta::sketch_detail
