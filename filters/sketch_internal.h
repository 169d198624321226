// Pencil sketch internals: the vector paths, how one is chosen, and the pieces the tests check
// on their own (weight table, dodge). Nothing here is exported from the shared library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/row_table.h"
#include "pixel/vector_paths.h"

namespace kesta::sketch_detail {

constexpr int kRadius = 60;
constexpr int kTaps = 2 * kRadius + 1;

// The vector paths, one kernel each (kSketchKernels below): "portable" is written in the
// GCC/Clang vector types for the ABI's baseline (SSE2 on x86, NEON on arm64, scalar VFP on
// armv7, whose compilers keep float vectors off its NEON unit); "neon" is the NEON one of both
// ARM ABIs (lane-indexed multiplies, multi-register loads; vmla on armv7); "avx2" and "avx512"
// exist on x86-64 only and are chosen at run time. Every path performs the same IEEE
// single-precision operations per lane, so all give the same bits.
struct Kernel;
using KernelEntry = RowVariant<const Kernel*>;

// convertSketch on one entry of kSketchKernels; false when this processor cannot run it.
bool convertSketchWith(const KernelEntry& entry, int32_t* sketch, int32_t* pixels, int width,
                       int height);

// convertSketch on a given kernel: the tests also run kernels of every width built for the
// baseline, so the shapes of the wide paths run on any processor.
bool convertSketchOn(const Kernel& kernel, int32_t* sketch, int32_t* pixels, int width,
                     int height, int32_t* mirror = nullptr);

// The normalised 121-tap table (tap k at position k + 60) and the sum it was divided by.
void weightTable(float weights[kTaps], float* sum);

// The colour dodge of an entry's kernel on plain arrays: out[i] = the result word for gray[i]
// and the blurred value blurred[i] (both 0..255). False when this processor cannot run it.
bool dodgeWith(const KernelEntry& entry, const int32_t* gray, const int32_t* blurred,
               int32_t* out, size_t n);

// Positions a vector path blurs per step of its fixed-size window.
constexpr size_t kChunk = 256;

// One call's work for a vector path. The horizontal pass makes step 1's gray words (gray value
// in each colour byte) in `sketch` for a block of rows with `grayWords`, then blurs that block,
// reading them back while they are in cache and inverting their lowest byte; both blur passes
// leave their values in `pixels`, and the dodge reads both. The working memory is of fixed size.
struct Job {
  int32_t* sketch;
  int32_t* pixels;
  int width;
  int height;
  const float* weights;   // kTaps normalised weights
  float fullSum;          // their sum, added in ascending order
  float* window;          // (kChunk + 2 * kRadius) * lanes floats, 64-byte aligned
  float* weightVectors;   // kTaps * vectorLanes floats, 64-byte aligned: the path's weights
  float* sums;            // kChunk floats
  void (*grayWords)(const int32_t* in, int32_t* out, size_t n, uint16_t* grays);  // step 1's row
};

struct Kernel {
  int lanes;        // rows (horizontal pass) or columns (vertical pass) carried side by side
  int vectorLanes;  // floats per vector register
  void (*dodge)(const int32_t* gray, const int32_t* blurred, int32_t* out, size_t n);
  // The pieces of a call: the weight vectors (once), the horizontal pass over rows [y0, y1) and
  // the vertical pass over columns [x0, x1), each with a window of its own.
  void (*prepare)(const float* weights, float* weightVectors);
  void (*rows)(const Job& job, size_t y0, size_t y1);
  void (*columns)(const Job& job, size_t x0, size_t x1);
};

extern const Kernel kPortableKernel;
extern const Kernel kNeonKernel;    // ARM builds only
extern const Kernel kAvx2Kernel;    // x86-64 builds only
extern const Kernel kAvx512Kernel;  // x86-64 builds only

// Every kernel this build compiled, the portable one first; convertSketch runs
// chosenRow(kSketchKernels), the widest this processor runs.
inline constexpr KernelEntry kSketchKernels[] = {
    {"portable", &kPortableKernel},
#if KESTA_NEON
    {"neon", &kNeonKernel},
#endif
#if KESTA_X86_WIDE
    {"avx2", &kAvx2Kernel, cpuHasAvx2},
    {"avx512", &kAvx512Kernel, cpuHasAvx512},
#endif
};

}  // namespace kesta::sketch_detail
