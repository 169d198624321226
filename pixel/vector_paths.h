// Which vector paths this build compiles: the one place that reads the target's macros.
//
// Every kernel file includes this header and tests KESTA_SSE2 / KESTA_NEON / KESTA_NEON64
// (always defined, 0 or 1, so -Wundef catches a misspelling) instead of the compiler's own
// macros. Building with -DKESTA_PORTABLE_VECTORS=1 (CMake option KESTA_PORTABLE_VECTORS)
// turns every hand-written path off, so the host's tests and sanitizers run the portable
// branches (plain loops and GCC/Clang vector types) that a target without SSE2 or NEON gets.
//
// The x86-64 wider ISAs (AVX2, AVX-512) are chosen at run time: KESTA_X86_WIDE says the build
// compiled their translation units (set by CMake on x86-64, where those files get -mavx2 or
// -mavx512f), and cpuHasAvx2 / cpuHasAvx512 below are the one question asked of the processor.
#pragma once

#if !defined(KESTA_X86_WIDE)
#define KESTA_X86_WIDE 0
#endif

#if !defined(KESTA_PORTABLE_VECTORS)
#define KESTA_PORTABLE_VECTORS 0
#endif

#if !KESTA_PORTABLE_VECTORS && defined(__SSE2__)
#define KESTA_SSE2 1
#else
#define KESTA_SSE2 0
#endif

#if !KESTA_PORTABLE_VECTORS && (defined(__ARM_NEON) || defined(__ARM_NEON__))
#define KESTA_NEON 1
#else
#define KESTA_NEON 0
#endif

// A64 NEON: double lanes, vector divide, across-lane reductions. armv7 NEON has single lanes
// only, flushes subnormals to zero and rounds to nearest.
#if KESTA_NEON && defined(__aarch64__)
#define KESTA_NEON64 1
#else
#define KESTA_NEON64 0
#endif

#if KESTA_SSE2
#include <emmintrin.h>
#endif
#if KESTA_NEON
#include <arm_neon.h>
#endif

namespace kesta {

// Whether this processor runs the AVX2 / AVX-512F paths; false in a build without them.
bool cpuHasAvx2();
bool cpuHasAvx512();

// The name of the vector path this build compiled, for tests that assert it per ABI.
constexpr const char* vectorPath() {
#if KESTA_SSE2
  return "sse2";
#elif KESTA_NEON64
  return "neon64";
#elif KESTA_NEON
  return "neon32";
#else
  return "portable";
#endif
}

}  // namespace kesta
