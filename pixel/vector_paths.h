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

// The ISAs a family's list of rows may name (pixel/row_table.h), each with four facts:
// KESTA_IF_<ISA>(...) keeps its arguments where this build compiles the ISA's rows and drops
// them elsewhere, KESTA_SUFFIX_<ISA> ends the rows' names (GrayWordsRow_SSE2), KESTA_NAME_<ISA>
// is the name the tables and the tests use, KESTA_QUERY_<ISA> the CPU query of a row chosen at
// run time (null for the rest). PortableVec is a row in vector types that only a portable build
// compiles, where an ISA's own row would otherwise stand in for it.
#define KESTA_KEEP(...) __VA_ARGS__
#define KESTA_DROP(...)
#define KESTA_IF_C KESTA_KEEP
#define KESTA_IF_Vec KESTA_KEEP
#if KESTA_PORTABLE_VECTORS
#define KESTA_IF_PortableVec KESTA_KEEP
#else
#define KESTA_IF_PortableVec KESTA_DROP
#endif
#if KESTA_SSE2
#define KESTA_IF_SSE2 KESTA_KEEP
#else
#define KESTA_IF_SSE2 KESTA_DROP
#endif
#if KESTA_NEON
#define KESTA_IF_NEON KESTA_KEEP
#else
#define KESTA_IF_NEON KESTA_DROP
#endif
#if KESTA_NEON64
#define KESTA_IF_NEON64 KESTA_KEEP
#else
#define KESTA_IF_NEON64 KESTA_DROP
#endif
#if KESTA_X86_WIDE && KESTA_SSE2
#define KESTA_AVX2 1
#define KESTA_IF_AVX2 KESTA_KEEP
#else
#define KESTA_AVX2 0
#define KESTA_IF_AVX2 KESTA_DROP
#endif
#define KESTA_SUFFIX_C C
#define KESTA_SUFFIX_Vec Vec
#define KESTA_SUFFIX_PortableVec Vec
#define KESTA_SUFFIX_SSE2 SSE2
#define KESTA_SUFFIX_NEON NEON
#define KESTA_SUFFIX_NEON64 NEON64
#define KESTA_SUFFIX_AVX2 AVX2
#define KESTA_NAME_C "c"
#define KESTA_NAME_Vec "vec"
#define KESTA_NAME_PortableVec "vec"
#define KESTA_NAME_SSE2 "sse2"
#define KESTA_NAME_NEON "neon"
#define KESTA_NAME_NEON64 "neon64"
#define KESTA_NAME_AVX2 "avx2"
#define KESTA_QUERY_C nullptr
#define KESTA_QUERY_Vec nullptr
#define KESTA_QUERY_PortableVec nullptr
#define KESTA_QUERY_SSE2 nullptr
#define KESTA_QUERY_NEON nullptr
#define KESTA_QUERY_NEON64 nullptr
#define KESTA_QUERY_AVX2 ::kesta::cpuHasAvx2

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
