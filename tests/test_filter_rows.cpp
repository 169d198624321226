// Which row each filter calls, seen from the call itself: this program links the filters'
// objects (the kesta_filters library) against the rows and sketch kernels defined below, each
// of which notes that it ran and does nothing else. Every row a filter calls must be the row
// its family's table says the build runs (chosenRow, the name tests/CMakeLists.txt expects):
// a filter that calls its `_C` row, or any row but the table's choice, fails here although
// its results are the same bits.
//
// Adding a family: expand its list with KESTA_NOTED_ROW below, and add the filters that run it
// to kCases.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filters/edge_rows.h"
#include "filters/ink_rows.h"
#include "filters/point.h"
#include "filters/relief.h"
#include "filters/relief_rows.h"
#include "filters/sketch.h"
#include "filters/sketch_internal.h"
#include "filters/strokes.h"
#include "pixel/gray_rows.h"
#include "raster/dots.h"
#include "raster/dots_rows.h"
#include "raster/pack_rows.h"
#include "tests/support/build_paths.h"

namespace {

// The rows of one function type that ran since the last clear.
template <typename Fn>
std::vector<Fn>& calls() {
  static std::vector<Fn> ran;
  return ran;
}

template <typename Fn>
void note(Fn row) {
  calls<Fn>().push_back(row);
}

}  // namespace

namespace kesta {

// Each family's rows, from its list: the filters link against these.
#define KESTA_NOTED_ROW(prefix, isa)                                        \
  KESTA_IF_##isa(void KESTA_ROW_NAME(prefix, isa)(KESTA_ROW_ARGS_##prefix) { \
    note(&KESTA_ROW_NAME(prefix, isa));                                     \
  })
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
KESTA_ROWS_gray(KESTA_NOTED_ROW)
KESTA_ROWS_ink(KESTA_NOTED_ROW)
KESTA_ROWS_relief(KESTA_NOTED_ROW)
KESTA_ROWS_edges(KESTA_NOTED_ROW)
KESTA_ROWS_dots(KESTA_NOTED_ROW)
KESTA_ROWS_pack(KESTA_NOTED_ROW)
#pragma GCC diagnostic pop

namespace sketch_detail {

// Kernels of four lanes whose passes note themselves; the horizontal one makes the gray words
// with the job's row, as the real ones do; the dodge does nothing.
void noDodge(const int32_t*, const int32_t*, int32_t*, size_t) {}
template <const Kernel* kSelf>
void rowsNoted(const Job& job, size_t y0, size_t y1) {
  const size_t w = static_cast<size_t>(job.width);
  job.grayWords(job.pixels + y0 * w, job.sketch + y0 * w, (y1 - y0) * w, nullptr);
  note(kSelf);
}
template <const Kernel* kSelf>
void columnsNoted(const Job&, size_t, size_t) {
  note(kSelf);
}
void noPrepare(const float*, float*) {}

extern const Kernel kPortableKernel = {4, 4, noDodge, noPrepare,
    rowsNoted<&kPortableKernel>, columnsNoted<&kPortableKernel>};
#if KESTA_NEON
extern const Kernel kNeonKernel = {4, 4, noDodge, noPrepare,
    rowsNoted<&kNeonKernel>, columnsNoted<&kNeonKernel>};
#endif
#if KESTA_X86_WIDE
extern const Kernel kAvx2Kernel = {4, 4, noDodge, noPrepare,
    rowsNoted<&kAvx2Kernel>, columnsNoted<&kAvx2Kernel>};
extern const Kernel kAvx512Kernel = {4, 4, noDodge, noPrepare,
    rowsNoted<&kAvx512Kernel>, columnsNoted<&kAvx512Kernel>};
#endif

}  // namespace sketch_detail
}  // namespace kesta

namespace {

using kesta::test::expectedRow;

void clearCalls() {
  calls<kesta::GrayWordsRowFn>().clear();
  calls<kesta::InkRowFn>().clear();
  calls<kesta::ReliefRowFn>().clear();
  calls<kesta::EdgeRowFn>().clear();
  calls<kesta::DotsRowFn>().clear();
  calls<kesta::PackRowFn>().clear();
  calls<const kesta::sketch_detail::Kernel*>().clear();
}

// The names, in `table`, of the rows that ran.
template <typename Fn, size_t N>
std::vector<std::string> ranFrom(const kesta::RowVariant<Fn> (&table)[N]) {
  std::vector<std::string> names;
  for (Fn row : calls<Fn>()) {
    std::string name = "a row outside the table";
    for (const auto& variant : table) {
      if (variant.row == row) name = variant.name;
    }
    names.push_back(name);
  }
  return names;
}

// Every row of `family` that ran is the expected one, and one did run.
template <typename Fn, size_t N>
void expectRan(const kesta::RowVariant<Fn> (&table)[N], const std::string& family) {
  SCOPED_TRACE(family);
  const std::vector<std::string> ran = ranFrom(table);
  EXPECT_FALSE(ran.empty()) << "no row ran";
  const std::string expected = expectedRow(family);
  ASSERT_FALSE(expected.empty()) << "tests/CMakeLists.txt expects no row of " << family;
  for (const std::string& name : ran) EXPECT_EQ(name, expected);
  EXPECT_EQ(kesta::chosenRow(table).name, expected);
}

struct Case {
  const char* filter;
  std::function<void()> run;
  std::vector<std::string> families;  // the families whose rows it must call
};

void expectFamily(const std::string& family) {
  namespace sd = kesta::sketch_detail;
  if (family == "gray") return expectRan(kesta::kGrayWordsRows, family);
  if (family == "ink") return expectRan(kesta::kInkRows, family);
  if (family == "relief") return expectRan(kesta::kReliefRows, family);
  if (family == "edges") return expectRan(kesta::kEdgeRows, family);
  if (family == "dots") return expectRan(kesta::kDotsRows, family);
  if (family == "pack") return expectRan(kesta::kPackRows, family);
  if (family == "sketch") return expectRan(sd::kSketchKernels, family);
  ADD_FAILURE() << "no family " << family;
}

TEST(FilterRows, EachFilterCallsTheRowItsTableChooses) {
  std::vector<int32_t> pixels(64 * 40, 0x12345678);
  std::vector<int32_t> other(pixels.size(), 0);
  std::vector<int8_t> bytes(pixels.size(), 1);
  std::vector<int8_t> packed(pixels.size(), 0);
  const Case cases[] = {
      {"convertGray", [&] { kesta::convertGray(pixels.data(), other.data(), 64, 40); }, {"gray"}},
      {"convertInk", [&] { kesta::convertInk(pixels.data(), 64, 40); }, {"ink"}},
      {"convertRelief", [&] { kesta::convertRelief(pixels.data(), 64, 40); }, {"relief"}},
      {"convertRelief one row", [&] { kesta::convertRelief(pixels.data(), 64, 1); }, {"relief"}},
      {"convertStrokes",
       [&] { kesta::convertStrokes(pixels.data(), other.data(), 64, 40, true); },
       {"gray", "edges"}},
      {"convertStrokes two rows",
       [&] { kesta::convertStrokes(pixels.data(), other.data(), 64, 2, false); },
       {"gray"}},
      {"convertSketch", [&] { kesta::convertSketch(other.data(), pixels.data(), 64, 40); },
       {"gray", "sketch"}},
      {"convertArgbToGrayscale",
       [&] { kesta::convertArgbToGrayscale(pixels.data(), 60, 40, 64, bytes.data()); },
       {"dots"}},
      {"convertArgbToGrayscale unpadded",
       [&] { kesta::convertArgbToGrayscale(pixels.data(), 64, 40, 64, bytes.data()); },
       {"dots"}},
      {"createRawMonochromeData",
       [&] { kesta::createRawMonochromeData(bytes.data(), 2048, packed.data()); },
       {"pack"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    clearCalls();
    c.run();
    for (const std::string& family : c.families) expectFamily(family);
  }
}

}  // namespace
