/*
 * Asks the processor for wide-vector support, or answers false without KESTA_X86_WIDE.
 */
#include "pixel/vector_paths.h"

namespace kesta {

#if KESTA_X86_WIDE
bool cpuHasAvx2() {
  // Must precede the query, which may run before static constructors.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool cpuHasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}
#else
bool cpuHasAvx2() { return false; }
bool cpuHasAvx512() { return false; }
#endif

}  // namespace kesta
