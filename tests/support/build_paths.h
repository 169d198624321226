// The vector rows a build must run, from what CMake says it built for (the target processor and
// the portable switch), not from the compiler macros the kernels test: a build whose flags
// silently lose SSE2 or NEON fails the tests that compare the two.
#pragma once

#include <string>

namespace kesta::test {

// "sse2", "neon" or "c".
inline std::string expectedVectorRow() {
#if defined(KESTA_PORTABLE_VECTORS) && KESTA_PORTABLE_VECTORS
  return "c";
#else
  const std::string p = KESTA_TEST_PROCESSOR;
  if (p == "x86_64" || p == "AMD64" || p == "i686" || p == "i386" || p == "x86") return "sse2";
  if (p == "aarch64" || p == "arm64" || p.rfind("armv7", 0) == 0) return "neon";
  return "c";
#endif
}

}  // namespace kesta::test
