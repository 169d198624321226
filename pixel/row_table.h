// A kernel family's variant table: every row this build compiled, the plain row first.
//
// The filters run chosenRow(table), the tests walk the whole table against its first entry and
// read chosenRow(table).name to check which row runs. A variant chosen at run time (AVX2,
// AVX-512) carries the CPU query of pixel/vector_paths.h; the others always run.
//
// Each family states its rows once, as a list of (prefix, ISA) pairs from plain to widest:
//
//   #define KESTA_ROWS_gray(X) X(GrayWordsRow, C) X(GrayWordsRow, Vec) X(GrayWordsRow, SSE2) ...
//   using GrayWordsRowFn = void (*)(KESTA_ROW_ARGS_GrayWordsRow);
//   KESTA_ROWS_gray(KESTA_DECLARE_ROW)
//   inline constexpr RowVariant<GrayWordsRowFn> kGrayWordsRows[] = {
//       KESTA_ROWS_gray(KESTA_ROW_VARIANT)};
//
// The key after KESTA_ROWS_ is the family's name in the tests; tests/CMakeLists.txt reads the
// lists to know which row each build must run, and tests/test_filter_rows.cpp defines its
// recording rows from them (KESTA_ROW_ARGS_<prefix>: the rows' parameters). The ISAs and what
// each one means for a build are in pixel/vector_paths.h.
#pragma once

#include <cstddef>
#include <type_traits>

#include "pixel/vector_paths.h"

// The row of `prefix` for an ISA of pixel/vector_paths.h: GrayWordsRow_SSE2.
#define KESTA_ROW_NAME(prefix, isa) KESTA_ROW_NAME_EXPANDED(prefix, KESTA_SUFFIX_##isa)
#define KESTA_ROW_NAME_EXPANDED(prefix, suffix) KESTA_ROW_NAME_PASTED(prefix, suffix)
#define KESTA_ROW_NAME_PASTED(prefix, suffix) prefix##_##suffix
// A list's entries as declarations, and as table entries (a trailing comma each).
#define KESTA_DECLARE_ROW(prefix, isa) \
  KESTA_IF_##isa(std::remove_pointer_t<prefix##Fn> KESTA_ROW_NAME(prefix, isa);)
#define KESTA_ROW_VARIANT(prefix, isa) \
  KESTA_IF_##isa({KESTA_NAME_##isa, KESTA_ROW_NAME(prefix, isa), KESTA_QUERY_##isa}, )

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

namespace {

// What every lane set of a row states alike: its vector type V, the lanes it holds, and kTail,
// the row that takes the elements left after the last whole vector (the plain row, or the
// next narrower ISA's row). Internal linkage, as the lane sets that derive from it.
template <typename Vector, auto kTailRow>
struct LaneShape {
  using V = Vector;
  static constexpr size_t kLanes = sizeof(Vector) / sizeof(Vector{}[0]);
  static constexpr auto kTail = kTailRow;
};

}  // namespace
}  // namespace kesta
