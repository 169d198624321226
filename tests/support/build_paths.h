// The vector rows a build must run, from what CMake says it built for (the target processor and
// the portable switch), not from the compiler macros the kernels test: a build whose flags
// silently lose SSE2 or NEON, or a filter whose table loses its row, fails the tests that
// compare the two.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kesta::test {

// "sse2", "neon64", "neon32" or "portable": what kesta::vectorPath() must say.
inline std::string expectedVectorPath() { return KESTA_EXPECTED_VECTOR_PATH; }

// KESTA_EXPECTED_ROWS as (family, rows) pairs: "gray=sse2,sketch=portable+avx2+avx512,...".
// The rows of a family are the one every processor of the target runs, then the wider ones
// the build compiled for a run-time choice.
inline std::vector<std::pair<std::string, std::vector<std::string>>> expectedRowLists() {
  std::vector<std::pair<std::string, std::vector<std::string>>> lists;
  const std::string all = KESTA_EXPECTED_ROWS;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(at, end - at);
    const size_t eq = item.find('=');
    std::vector<std::string> rows;
    for (size_t r = eq + 1; eq != std::string::npos && r <= item.size();) {
      size_t plus = item.find('+', r);
      if (plus == std::string::npos) plus = item.size();
      rows.push_back(item.substr(r, plus - r));
      r = plus + 1;
    }
    lists.emplace_back(item.substr(0, eq), rows);
    at = end + 1;
  }
  return lists;
}

// Whether this processor runs a wide x86-64 row, asked of the processor here rather than through
// the library's own query.
inline bool processorRuns(const std::string& row) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (row == "avx2") return __builtin_cpu_supports("avx2");
  if (row == "avx512") return __builtin_cpu_supports("avx512f");
#endif
  (void)row;
  return false;
}

// The row `family`'s filter must run here: the last of its expected rows that this processor
// runs (the first always runs). Empty when CMake lists no such family.
inline std::string expectedRow(const std::string& family) {
  for (const auto& [name, rows] : expectedRowLists()) {
    if (name != family || rows.empty()) continue;
    std::string chosen = rows[0];
    for (size_t i = 1; i < rows.size(); ++i) {
      if (processorRuns(rows[i])) chosen = rows[i];
    }
    return chosen;
  }
  return "";
}

}  // namespace kesta::test
