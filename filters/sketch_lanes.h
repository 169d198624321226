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

// The recursive blur of one block of lanes. Position p (of n) holds its lanes at
// at + p * lanes, with kRadius zero positions before 0 and after n - 1. For every lane and every
// x in ascending order:
//   acc = round(...round(round(v[x - 60] * w[0]) + round(v[x - 59] * w[1]))... + v[x + 60] * w[120])
//   v[x] = trunc(acc / sums[x])
// where the taps before x already hold this pass's results. A tap outside the picture reads the
// zero padding: it adds +0, which leaves the partial sum unchanged, so the chain equals the
// literal one that skips the tap; sums[x] holds the weight sum of the inside taps.
//
// The chain of x + 1 reads v[x] first at its tap 59, so its taps 0..58 run beside taps 59..120 of
// x: two independent chains per vector hide the latency of the adds.
template <typename V, typename VI, int U>
void blurBlock(float* at, int n, const float* weightVectors, const float* sums) {
  constexpr ptrdiff_t kVector = sizeof(V) / sizeof(float);
  constexpr ptrdiff_t kLanes = kVector * U;
  constexpr int kPaired = kRadius - 1;  // taps of x + 1 that need no result of x
  V current[static_cast<size_t>(U)];  // x's chain, taps 0..58 done
  for (int u = 0; u < U; ++u) current[u] = V{};  // x = 0: those taps all read padding
  for (ptrdiff_t x = 0; x < n; ++x) {
    V next[static_cast<size_t>(U)];
    for (int u = 0; u < U; ++u) next[u] = V{};
    const float* currentTaps = at + (x - 1) * kLanes;         // tap 59 of x
    const float* nextTaps = at + (x - kPaired) * kLanes;      // tap 0 of x + 1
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

// Transposition in 4 x 4 tiles of 128-bit vectors, which every vector unit has, inside tiles of
// kTile positions whose block lines stay in L1 while the rows fill them.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
constexpr size_t kTile = 16;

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

// at[x * lanes + r] = rows[r][x] for r < rows, x in x0..x1-1.
inline void rowsIntoBlock(const int32_t* first, size_t width, size_t rows, size_t x0, size_t x1,
                          float* at, size_t lanes) {
  size_t r = 0;
  for (; r + 4 <= rows; r += 4) {
    const int32_t* row = first + r * width;
    size_t x = x0;
    for (; x + 4 <= x1; x += 4) {
      Float4 v[4];
      for (size_t i = 0; i < 4; ++i) {
        v[i] = __builtin_convertvector(loadVector<Int4>(row + i * width + x), Float4);
      }
      transpose4(v[0], v[1], v[2], v[3]);
      for (size_t i = 0; i < 4; ++i) storeVector((at + (x + i) * lanes + r), v[i]);
    }
    for (; x < x1; ++x) {
      for (size_t i = 0; i < 4; ++i) at[x * lanes + r + i] = static_cast<float>(row[i * width + x]);
    }
  }
  for (; r < rows; ++r) {
    const int32_t* row = first + r * width;
    for (size_t x = x0; x < x1; ++x) at[x * lanes + r] = static_cast<float>(row[x]);
  }
}

// rows[r][x] = at[x * lanes + r], the inverse of rowsIntoBlock.
inline void blockIntoRows(const float* at, size_t lanes, size_t x0, size_t x1, int32_t* first,
                          size_t width, size_t rows) {
  size_t r = 0;
  for (; r + 4 <= rows; r += 4) {
    int32_t* row = first + r * width;
    size_t x = x0;
    for (; x + 4 <= x1; x += 4) {
      Float4 v[4];
      for (size_t i = 0; i < 4; ++i) v[i] = loadVector<Float4>(at + (x + i) * lanes + r);
      transpose4(v[0], v[1], v[2], v[3]);
      for (size_t i = 0; i < 4; ++i) {
        storeVector(row + i * width + x, __builtin_convertvector(v[i], Int4));
      }
    }
    for (; x < x1; ++x) {
      for (size_t i = 0; i < 4; ++i) row[i * width + x] = static_cast<int32_t>(at[x * lanes + r + i]);
    }
  }
  for (; r < rows; ++r) {
    int32_t* row = first + r * width;
    for (size_t x = x0; x < x1; ++x) row[x] = static_cast<int32_t>(at[x * lanes + r]);
  }
}

// Horizontal pass, kLanes rows at a time: the rows are transposed into the block (one position
// per pixel, one lane per row), blurred, and transposed back into `pixels`.
template <typename V, typename VI, int U>
void horizontalPass(const Job& job) {
  constexpr size_t kLanes = static_cast<size_t>(lanesOf<V, U>());
  const size_t width = static_cast<size_t>(job.width);
  const size_t height = static_cast<size_t>(job.height);
  float* const at = job.block + kRadius * kLanes;
  std::memset(job.block, 0, (width + 2 * kRadius) * kLanes * sizeof(float));
  for (size_t y0 = 0; y0 < height; y0 += kLanes) {
    const size_t rows = smaller(height - y0, kLanes);
    // Lanes without a row hold zeros, whose results are zeros.
    if (rows < kLanes) std::memset(at, 0, width * kLanes * sizeof(float));
    int32_t* const first = job.pixels + y0 * width;
    for (size_t x0 = 0; x0 < width; x0 += kTile) {
      rowsIntoBlock(first, width, rows, x0, smaller(x0 + kTile, width), at, kLanes);
    }
    blurBlock<V, VI, U>(at, job.width, job.weightVectors, job.rowSums);
    for (size_t x0 = 0; x0 < width; x0 += kTile) {
      blockIntoRows(at, kLanes, x0, smaller(x0 + kTile, width), first, width, rows);
    }
  }
}

// Vertical pass, kLanes columns at a time: a strip of columns is copied into the block (its rows
// are contiguous there already), blurred, and written back.
template <typename V, typename VI, int U>
void verticalPass(const Job& job) {
  constexpr int kLanes = lanesOf<V, U>();
  constexpr int kVector = static_cast<int>(sizeof(V) / sizeof(float));
  const size_t width = static_cast<size_t>(job.width);
  const size_t height = static_cast<size_t>(job.height);
  float* const at = job.block + kRadius * kLanes;
  // The horizontal pass may have left values where the column's lower padding lies.
  std::memset(job.block, 0, kRadius * kLanes * sizeof(float));
  std::memset(at + height * kLanes, 0, kRadius * kLanes * sizeof(float));
  for (size_t x0 = 0; x0 < width; x0 += kLanes) {
    const size_t columns = smaller(width - x0, static_cast<size_t>(kLanes));
    if (columns < kLanes) std::memset(at, 0, height * kLanes * sizeof(float));
    for (size_t y = 0; y < height; ++y) {
      const int32_t* src = job.pixels + y * width + x0;
      float* dst = at + y * kLanes;
      if (columns == kLanes) {
        for (int u = 0; u < U; ++u) {
          storeVector(dst + u * kVector,
                      __builtin_convertvector(loadVector<VI>(src + u * kVector), V));
        }
      } else {
        for (size_t c = 0; c < columns; ++c) dst[c] = static_cast<float>(src[c]);
      }
    }
    blurBlock<V, VI, U>(at, job.height, job.weightVectors, job.colSums);
    for (size_t y = 0; y < height; ++y) {
      const float* blurred = at + y * kLanes;
      int32_t* dst = job.pixels + y * width + x0;
      if (columns == kLanes) {
        for (int u = 0; u < U; ++u) {
          storeVector(dst + u * kVector,
                      __builtin_convertvector(loadVector<V>(blurred + u * kVector), VI));
        }
      } else {
        for (size_t c = 0; c < columns; ++c) dst[c] = static_cast<int32_t>(blurred[c]);
      }
    }
  }
}

template <typename V, typename VI, int U>
void runJob(const Job& job) {
  constexpr size_t kVector = sizeof(V) / sizeof(float);
  for (size_t j = 0; j < kTaps; ++j) {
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
