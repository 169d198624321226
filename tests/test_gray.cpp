// The gray rows, the relief rows and the edge rows beyond the generic walk of tests/test_rows.cpp:
// the plain rows against the literal formulas, and every relief row on all equal differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "filters/edge_rows.h"
#include "filters/relief_rows.h"
#include "pixel/gray_rows.h"
#include "pixel/vector_paths.h"
#include "tests/reference/reference.h"
#include "tests/support/page_end.h"
#include "tests/support/pictures.h"
#include "tests/support/row_inputs.h"

namespace {

using kesta::test::garbage;
using kesta::test::rowWords;

TEST(GrayRows, PlainRowIsTheLiteralGrayValue) {
  const kesta::test::PageEndBuffer<int32_t> in(rowWords(4096, 99));
  kesta::test::PageEndBuffer<int32_t> got(garbage(in.size(), 1));
  kesta::GrayWordsRow_C(in.data(), got.data(), in.size(), nullptr);
  std::vector<int32_t> want(in.size());
  kesta::ref::convertGray(in.data(), want.data(), static_cast<int>(in.size()), 1);
  EXPECT_EQ(got.vector(), want);
}

TEST(GrayRows, EqualChannelTableIsTheLiteralDoubleSum) {
  int lower = 0;
  for (int v = 0; v < 256; ++v) {
    const int want = kesta::ref::grayValue(v, v, v);
    EXPECT_EQ(kesta::kEqualGrays.level[v], want) << v;
    const bool bit = (kesta::kEqualGrays.lowerBits[v / 8] >> (v % 8)) & 1;
    EXPECT_EQ(bit, want == v - 1) << v;
    EXPECT_TRUE(want == v || want == v - 1) << v;
    lower += want == v - 1;
  }
  EXPECT_EQ(lower, 67);
  for (int v : {1, 2, 4, 5, 8, 10, 16, 20, 21, 31, 32, 64, 126, 128, 252, 253}) {
    EXPECT_EQ(kesta::kEqualGrays.level[v], v - 1) << v;
  }
  for (int v : {0, 100, 127, 254, 255}) EXPECT_EQ(kesta::kEqualGrays.level[v], v) << v;
}

TEST(ReliefRows, EveryVariantOnEqualDifferencesOfAllTerms) {
  // Gray words against gray words: every difference -255..255, so every term -127..383 with
  // three equal channels, through the equal-channel table and both clamps.
  // Then the same with warm words (v, v - 2, v - 7) as a scanned page has: equal differences
  // with unequal channels, unequal ones where a channel is clamped at 0.
  std::vector<int32_t> cur, ref;
  auto warm = [](uint32_t a, int v, int shift) {
    auto clamp = [](int x) { return static_cast<uint32_t>(x < 0 ? 0 : x); };
    return kesta::test::word(a, clamp(v), clamp(v - 2 * shift), clamp(v - 7 * shift));
  };
  for (int shift : {0, 1}) {
    for (int c = 0; c < 256; ++c) {
      for (int r = 0; r < 256; ++r) {
        cur.push_back(warm(static_cast<uint32_t>(r), c, shift));
        ref.push_back(warm(255, r, shift));
      }
    }
  }
  std::vector<int32_t> want(cur.size());
  kesta::ReliefRow_C(cur.data(), ref.data(), want.data(), cur.size());
  for (const auto& variant : kesta::kReliefRows) {
    SCOPED_TRACE(variant.name);
    std::vector<int32_t> got = garbage(cur.size(), 6);
    variant.row(cur.data(), ref.data(), got.data(), cur.size());
    ASSERT_EQ(got, want);
  }
}

TEST(EdgeRows, PlainRowIsTheSobelSum) {
  // One output from rows (a b c), (d e f), (g h i): |(g + 2h + i) - (a + 2b + c)| +
  // |(a + 2d + g) - (c + 2f + i)|, capped at 255.
  const uint16_t up[3] = {10, 20, 30}, mid[3] = {40, 0, 5}, down[3] = {7, 9, 200};
  int32_t out = 0;
  kesta::EdgeRow_C(up, mid, down, &out, 1, 0);
  const int v = (7 + 18 + 200) - (10 + 40 + 30);
  const int h = (10 + 80 + 7) - (30 + 10 + 200);
  const int e = std::min(255, std::abs(v) + std::abs(h));
  EXPECT_EQ(out, e * 0x010101);
  kesta::EdgeRow_C(up, mid, down, &out, 1, 255);
  EXPECT_EQ(out, (255 - e) * 0x010101);
}

}  // namespace
