// Every kernel family's variant table, walked by one typed test:
//
//  - each row the build compiled against the family's plain row (the table's first entry, `_C`)
//    at every width 1..70 on eight seeds, its inputs in buffers whose last element ends a page
//    and its outputs in such buffers pre-filled with garbage, so an overread or overwrite faults
//    and an unwritten element shows;
//  - the row the filter runs, chosenRow(table).name of the very table the filter calls, against
//    what tests/CMakeLists.txt expects of this build (KESTA_EXPECTED_ROWS, from each family's
//    list of rows and the processor and portable switch the build is for; a wide x86-64 row
//    only where this processor runs it).
//
// Adding a family (its list KESTA_ROWS_<name> in its header, pixel/row_table.h):
//  1. Write a struct like GrayFamily below: `kName` (the <name> of its list), `table()`
//     returning the RowVariant table its filter runs, and `check(row, plain, n, seed)`, which
//     builds one seeded case of width n (inputs in PageEnd buffers, outputs in PageEnd buffers
//     of garbageOf) and asserts that `row` gives what `plain` gives.
//  2. Add the struct to `Families`.
//  3. Where the family's filter is in kesta_filters, expand its list with KESTA_NOTED_ROW in
//     tests/test_filter_rows.cpp.
// The test then fails until every compiled row matches and the filter runs the expected row.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "enhance/enhance_rows.h"
#include "enhance/window_sums.h"
#include "filters/edge_rows.h"
#include "filters/ink_rows.h"
#include "filters/relief_rows.h"
#include "filters/sketch_internal.h"
#include "pixel/gray_rows.h"
#include "pixel/row_table.h"
#include "pixel/vector_paths.h"
#include "raster/dots_rows.h"
#include "raster/pack_rows.h"
#include "tests/support/build_paths.h"
#include "tests/support/enhance_rows.h"
#include "tests/support/page_end.h"
#include "tests/support/pictures.h"
#include "tests/support/row_inputs.h"

namespace {

template <typename T>
using PageEnd = kesta::test::PageEndBuffer<T>;

// A page-end buffer of n elements of garbage of its own.
template <typename T>
std::vector<T> garbageOf(size_t n, uint32_t seed) {
  const std::vector<int32_t> g = kesta::test::garbage(n, seed);
  return std::vector<T>(g.begin(), g.end());
}

struct GrayFamily {
  static constexpr const char* kName = "gray";
  static const auto& table() { return kesta::kGrayWordsRows; }
  static void check(kesta::GrayWordsRowFn row, kesta::GrayWordsRowFn plain, size_t n,
                    uint32_t seed) {
    const std::vector<int32_t> in = kesta::test::rowWords(n, seed + 8 * static_cast<uint32_t>(n));
    std::vector<int32_t> want(n);
    std::vector<uint16_t> wantGrays(n);
    plain(in.data(), want.data(), n, wantGrays.data());
    // Apart, with and without gray values, and in place.
    PageEnd<int32_t> src(in), out(garbageOf<int32_t>(n, seed + 1));
    PageEnd<uint16_t> grays(garbageOf<uint16_t>(n, seed + 2));
    row(src.data(), out.data(), n, grays.data());
    ASSERT_EQ(out.vector(), want);
    ASSERT_EQ(grays.vector(), wantGrays);
    PageEnd<int32_t> noGrays(garbageOf<int32_t>(n, seed + 3));
    row(src.data(), noGrays.data(), n, nullptr);
    ASSERT_EQ(noGrays.vector(), want);
    row(src.data(), src.data(), n, nullptr);
    ASSERT_EQ(src.vector(), want);
  }
};

struct ReliefFamily {
  static constexpr const char* kName = "relief";
  static const auto& table() { return kesta::kReliefRows; }
  static void check(kesta::ReliefRowFn row, kesta::ReliefRowFn plain, size_t n, uint32_t seed) {
    const auto cur = kesta::test::rowWords(n, seed * 17 + static_cast<uint32_t>(n));
    const auto ref = kesta::test::relatedWords(cur, seed + 1000 * static_cast<uint32_t>(n));
    std::vector<int32_t> want(n);
    plain(cur.data(), ref.data(), want.data(), n);
    // Apart into garbage, and in place.
    PageEnd<int32_t> c(cur), r(ref), out(garbageOf<int32_t>(n, seed + 4));
    row(c.data(), r.data(), out.data(), n);
    ASSERT_EQ(out.vector(), want);
    row(c.data(), r.data(), c.data(), n);
    ASSERT_EQ(c.vector(), want);
  }
};

struct EdgeFamily {
  static constexpr const char* kName = "edges";
  static const auto& table() { return kesta::kEdgeRows; }
  static void check(kesta::EdgeRowFn row, kesta::EdgeRowFn plain, size_t n, uint32_t seed) {
    // Rows of n + 2 gray values, extremes often, so the cap and both signs are reached.
    std::mt19937 rng(seed * 7919 + static_cast<uint32_t>(n));
    std::vector<uint16_t> rows[3];
    for (auto& r : rows) {
      for (size_t k = 0; k < n + 2; ++k) {
        const uint32_t pick = rng() % 4;
        r.push_back(static_cast<uint16_t>(pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256));
      }
    }
    const int32_t flip = seed % 2 == 0 ? 0 : 255;
    std::vector<int32_t> want(n);
    plain(rows[0].data(), rows[1].data(), rows[2].data(), want.data(), n, flip);
    PageEnd<uint16_t> up(rows[0]), mid(rows[1]), down(rows[2]);
    PageEnd<int32_t> out(garbageOf<int32_t>(n, seed + 5));
    row(up.data(), mid.data(), down.data(), out.data(), n, flip);
    ASSERT_EQ(out.vector(), want);
  }
};

struct InkFamily {
  static constexpr const char* kName = "ink";
  static const auto& table() { return kesta::kInkRows; }
  static void check(kesta::InkRowFn row, kesta::InkRowFn plain, size_t n, uint32_t seed) {
    std::vector<int32_t> want = kesta::test::rowWords(n, seed * 29 + static_cast<uint32_t>(n));
    PageEnd<int32_t> pixels(want);
    plain(want.data(), n);
    row(pixels.data(), n);
    ASSERT_EQ(pixels.vector(), want);
  }
};

struct DotsFamily {
  static constexpr const char* kName = "dots";
  static const auto& table() { return kesta::kDotsRows; }
  static void check(kesta::DotsRowFn row, kesta::DotsRowFn plain, size_t n, uint32_t seed) {
    std::mt19937 rng(seed * 31 + static_cast<uint32_t>(n));
    std::vector<int32_t> in(n);
    for (auto& p : in) p = static_cast<int32_t>(rng());
    std::vector<int8_t> want(n);
    plain(in.data(), n, want.data());
    PageEnd<int32_t> pixels(in);
    PageEnd<int8_t> dots(garbageOf<int8_t>(n, seed + 6));
    row(pixels.data(), n, dots.data());
    ASSERT_EQ(dots.vector(), want);
  }
};

// Width n is n groups of eight dots: the packing row's unit.
struct PackFamily {
  static constexpr const char* kName = "pack";
  static const auto& table() { return kesta::kPackRows; }
  static void check(kesta::PackRowFn row, kesta::PackRowFn plain, size_t n, uint32_t seed) {
    std::mt19937 rng(seed * 37 + static_cast<uint32_t>(n));
    std::vector<int8_t> in(8 * n);
    for (auto& d : in) {
      const uint32_t r = rng() % 8;
      d = static_cast<int8_t>(r < 3 ? 0 : r < 6 ? 1 : static_cast<int>(rng() % 256) - 128);
    }
    std::vector<int8_t> want(n);
    plain(in.data(), n, want.data());
    PageEnd<int8_t> dots(in);
    PageEnd<int8_t> packed(garbageOf<int8_t>(n, seed + 7));
    row(dots.data(), n, packed.data());
    ASSERT_EQ(packed.vector(), want);
  }
};

// The enhancement's families: width n is n columns (window sums), n windows (certificate,
// capped rows) or n pixels (the picture's sums of squares); the cases are in
// tests/support/enhance_rows.h.
struct SlideFamily {
  static constexpr const char* kName = "slide";
  static const auto& table() { return kesta::enhance::kSlideDownRows; }
  static void check(kesta::enhance::SlideDownRowFn row, kesta::enhance::SlideDownRowFn plain,
                    size_t n, uint32_t seed) {
    kesta::test::checkSlideDownRow(row, plain, n, seed);
  }
};

struct PrefixFamily {
  static constexpr const char* kName = "prefix";
  static const auto& table() { return kesta::enhance::kPrefixSumsRows; }
  static void check(kesta::enhance::PrefixSumsRowFn row, kesta::enhance::PrefixSumsRowFn plain,
                    size_t n, uint32_t seed) {
    kesta::test::checkPrefixSumsRow(row, plain, n, seed);
  }
};

struct CertifyFamily {
  static constexpr const char* kName = "certify";
  static const auto& table() { return kesta::enhance::kCertifyRows; }
  static void check(kesta::enhance::CertifyRowFn row, kesta::enhance::CertifyRowFn plain,
                    size_t n, uint32_t seed) {
    kesta::test::checkCertifyRow(row, plain, n, seed);
  }
};

struct CappedFamily {
  static constexpr const char* kName = "capped";
  static const auto& table() { return kesta::enhance::kCappedRows; }
  static void check(kesta::enhance::CappedRowFn row, kesta::enhance::CappedRowFn plain,
                    size_t n, uint32_t seed) {
    kesta::test::checkCappedRow(row, plain, n, seed);
  }
};

struct SquaresFamily {
  static constexpr const char* kName = "squares";
  static const auto& table() { return kesta::enhance::kPictureSquaresRows; }
  static void check(kesta::enhance::PictureSquaresFn row, kesta::enhance::PictureSquaresFn plain,
                    size_t n, uint32_t seed) {
    kesta::test::checkPictureSquares(row, plain, n, seed);
  }
};

using Families = ::testing::Types<GrayFamily, ReliefFamily, EdgeFamily, InkFamily, DotsFamily,
                                  PackFamily, SlideFamily, PrefixFamily, CertifyFamily,
                                  CappedFamily, SquaresFamily>;

struct FamilyName {
  template <typename F>
  static std::string GetName(int) {
    return F::kName;
  }
};

template <typename... F>
std::set<std::string> namesOf(::testing::Types<F...>*) {
  return {F::kName...};
}

template <typename F>
class RowFamily : public ::testing::Test {};
TYPED_TEST_SUITE(RowFamily, Families, FamilyName);

TYPED_TEST(RowFamily, EveryRowMatchesThePlainRowAtEveryWidth) {
  const auto& table = TypeParam::table();
  const auto& plain = table[0];
  ASSERT_STREQ(plain.name, "c");
  std::set<std::string> names;
  for (const auto& variant : table) {
    ASSERT_TRUE(names.insert(variant.name).second) << "two rows named " << variant.name;
    if (!variant.runsHere()) continue;
    for (size_t n = 1; n <= 70; ++n) {
      for (uint32_t seed = 0; seed < 8; ++seed) {
        SCOPED_TRACE(std::string(variant.name) + " n=" + std::to_string(n) + " seed " +
                     std::to_string(seed));
        TypeParam::check(variant.row, plain.row, n, seed);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

TYPED_TEST(RowFamily, TheFilterRunsTheRowThisBuildExpects) {
  const std::string expected = kesta::test::expectedRow(TypeParam::kName);
  ASSERT_FALSE(expected.empty()) << "tests/CMakeLists.txt expects no row of " << TypeParam::kName;
  EXPECT_EQ(kesta::chosenRow(TypeParam::table()).name, expected);
}

TEST(RowTables, TheSketchRunsTheKernelThisBuildExpects) {
  namespace sd = kesta::sketch_detail;
  const std::string expected = kesta::test::expectedRow("sketch");
  EXPECT_EQ(kesta::chosenRow(sd::kSketchKernels).name, expected);
}

// Every family CMake expects a row of is walked here, so neither list can lose one silently.
TEST(RowTables, EveryExpectedFamilyIsWalked) {
  std::set<std::string> walked = namesOf(static_cast<Families*>(nullptr));
  walked.insert("sketch");
  std::set<std::string> expected;
  for (const auto& [family, rows] : kesta::test::expectedRowLists()) {
    EXPECT_FALSE(rows.empty()) << family;
    EXPECT_TRUE(expected.insert(family).second) << "listed twice: " << family;
  }
  EXPECT_EQ(expected, walked);
}

TEST(RowTables, TheBuildCompilesItsTargetsVectorPath) {
  EXPECT_EQ(kesta::vectorPath(), kesta::test::expectedVectorPath());
}

}  // namespace
