// The vector rows a build must run, from what CMake says it built for (the target processor and
// the portable switch, passed as KESTA_EXPECTED_VECTOR_PATH), not from the compiler macros the
// kernels test: a build whose flags silently lose SSE2 or NEON fails the tests that compare the
// two.
#pragma once

#include <string>

namespace kesta::test {

// "sse2", "neon64", "neon32" or "portable": what kesta::vectorPath() must say.
inline std::string expectedVectorPath() { return KESTA_EXPECTED_VECTOR_PATH; }

// The name of the row family that path runs: "sse2", "neon" or "c".
inline std::string expectedVectorRow() {
  const std::string path = expectedVectorPath();
  if (path == "sse2") return "sse2";
  if (path == "neon64" || path == "neon32") return "neon";
  return "c";
}

}  // namespace kesta::test
