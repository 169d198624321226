// The sketch's lanes on 512-bit AVX-512F vectors; built with -mavx512f on x86-64 and run only
// where the processor and the system have AVX-512F. Two vectors per position keep the block of
// 32 lanes (and its 121-position window) as small as on the AVX2 path.
#include "filters/sketch_lanes.h"

namespace kesta::sketch_detail {
namespace {

typedef float Floats __attribute__((vector_size(64)));
typedef int32_t Ints __attribute__((vector_size(64)));

}  // namespace

const Kernel kAvx512Kernel = kernelOf<VectorArith<Floats, Ints>, 2>();

}  // namespace kesta::sketch_detail
