// The sketch's lanes in the GCC/Clang vector types for the ABI's baseline: SSE2 on x86, NEON on
// arm64; armv7's compilers lower them to VFP, as its NEON unit is not IEEE exact. On ARM the
// NEON path (sketch_neon.cpp) is chosen over this one; the tests run both.
#include "filters/sketch_lanes.h"

namespace kesta::sketch_detail {
namespace {

typedef float Floats __attribute__((vector_size(16)));
typedef int32_t Ints __attribute__((vector_size(16)));

// Vectors per position, two chains each: six fill the 16 vector registers of x86-64 (measured
// faster than four or eight); 32-bit x86 has only 8.
#if defined(__i386__) || defined(__arm__)
constexpr int kVectors = 2;
#else
constexpr int kVectors = 6;
#endif

}  // namespace

const Kernel kPortableKernel = kernelOf<VectorArith<Floats, Ints>, kVectors>();

}  // namespace kesta::sketch_detail
