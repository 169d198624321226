// Pencil sketch internals: the vector paths, how one is chosen, and the pieces the tests check
// on their own (weight table, dodge). Nothing here is exported from the shared library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesta::sketch_detail {

constexpr int kRadius = 60;
constexpr int kTaps = 2 * kRadius + 1;

// The vector paths. kPortable is the baseline vector unit of the ABI (SSE2 on x86, NEON on
// arm64); the others exist on x86-64 only and are chosen at run time. Every path performs the
// same IEEE single-precision operations per lane, so all give the same bits.
enum class Path { kPortable, kAvx2, kAvx512 };

const char* pathName(Path path);
// Whether this build has the path and this processor can run it.
bool pathSupported(Path path);
// The widest supported path: what convertSketch uses.
Path widestPath();

// convertSketch on a chosen path; false also when the path is not supported here.
bool convertSketchWith(Path path, int32_t* sketch, int32_t* pixels, int width, int height);

struct Kernel;
// convertSketchWith on a given kernel: the tests also run kernels of every width built for the
// baseline, so the shapes of the wide paths run on any processor.
bool convertSketchOn(const Kernel& kernel, int32_t* sketch, int32_t* pixels, int width,
                     int height);

// The normalised 121-tap table (tap k at position k + 60) and the sum it was divided by.
void weightTable(float weights[kTaps], float* sum);

// The colour dodge of a path on plain arrays: out[i] = the result word for gray[i] and the
// blurred value blurred[i] (both 0..255). False when the path is not supported here.
bool dodgeWith(Path path, const int32_t* gray, const int32_t* blurred, int32_t* out, size_t n);

// Positions a vector path blurs per step of its fixed-size window.
constexpr size_t kChunk = 256;

// One call's work for a vector path. Step 1 (gray into `sketch`, inverse into `pixels`) is
// done; the path runs both blur passes and the dodge. The working memory is of fixed size.
struct Job {
  int32_t* sketch;
  int32_t* pixels;
  int width;
  int height;
  const float* weights;   // kTaps normalised weights
  float fullSum;          // their sum, added in ascending order
  float* window;          // (kChunk + 2 * kRadius) * lanes floats, 64-byte aligned
  float* weightVectors;   // kTaps * vectorLanes floats, 64-byte aligned
  float* sums;            // kChunk floats
};

struct Kernel {
  int lanes;        // rows (horizontal pass) or columns (vertical pass) carried side by side
  int vectorLanes;  // floats per vector register
  void (*run)(const Job& job);
  void (*dodge)(const int32_t* gray, const int32_t* blurred, int32_t* out, size_t n);
};

extern const Kernel kPortableKernel;
extern const Kernel kAvx2Kernel;    // x86-64 builds only
extern const Kernel kAvx512Kernel;  // x86-64 builds only

}  // namespace kesta::sketch_detail
