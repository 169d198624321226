// The sketch's lanes on 256-bit AVX2 vectors; built with -mavx2 (no FMA) on x86-64 and run
// only where the processor has AVX2.
#include "filters/sketch_lanes.h"

namespace kesta::sketch_detail {
namespace {

typedef float Floats __attribute__((vector_size(32)));
typedef int32_t Ints __attribute__((vector_size(32)));

}  // namespace

const Kernel kAvx2Kernel = kernelOf<VectorArith<Floats, Ints>, 4>();

}  // namespace kesta::sketch_detail
