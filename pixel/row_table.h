// A kernel family's variant table: every row this build compiled, the plain row first.
//
// The filters run chosenRow(table), the tests walk the whole table against its first entry and
// read chosenRow(table).name to check which row runs. A variant chosen at run time (AVX2,
// AVX-512) carries the CPU query of pixel/vector_paths.h; the others always run.
#pragma once

#include <cstddef>

namespace kesta {

template <typename Fn>
struct RowVariant {
  const char* name;
  Fn row;
  bool (*supported)() = nullptr;  // null: every processor this build targets runs it

  bool runsHere() const { return supported == nullptr || supported(); }
};

// The last variant this processor runs: the table lists them from plain to widest.
template <typename Fn, size_t N>
const RowVariant<Fn>& chosenRow(const RowVariant<Fn> (&variants)[N]) {
  for (size_t i = N; i > 1; --i) {
    if (variants[i - 1].runsHere()) return variants[i - 1];
  }
  return variants[0];
}

}  // namespace kesta
