// The gray rows, the relief rows and the edge rows: every variant the build compiled against the
// plain row, and which variant each filter runs on this ABI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "filters/neighbour_rows.h"
#include "pixel/gray_rows.h"
#include "pixel/vector_paths.h"
#include "tests/reference/reference.h"
#include "tests/support/build_paths.h"
#include "tests/support/page_end.h"
#include "tests/support/pictures.h"

namespace {

using kesta::test::garbage;

template <typename T>
using PageEnd = kesta::test::PageEndBuffer<T>;

// Words that reach every branch of the rows: random colours, equal-channel grays (all on
// multiples of 100), colours on multiples of 100 with unequal channels, and runs that repeat.
std::vector<int32_t> rowWords(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  auto byte = [&]() { return static_cast<uint32_t>(rng() & 0xFF); };
  std::vector<int32_t> p(n);
  const uint32_t mode = seed % 4;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = byte();
    uint32_t r = byte();
    uint32_t g = byte();
    uint32_t b = byte();
    const uint32_t pick = byte() % 8;
    if (mode == 1 || pick == 0) g = b = r;  // equal channels
    if (pick == 1) {
      // 30r + 59g + 11b a multiple of 100 (300i + 5900j + 1100k), channels mostly unequal.
      r = 10 * (byte() % 26);
      g = 100 * (byte() % 3);
      b = 100 * (byte() % 3);
    }
    if (mode == 2 && i > 0 && pick < 6) {
      p[i] = p[i - 1];
      continue;
    }
    p[i] = kesta::test::word(a, r, g, b);
  }
  return p;
}

TEST(GrayRows, EveryVariantMatchesThePlainRow) {
  const auto& plain = kesta::kGrayWordsRows[0];
  ASSERT_STREQ(plain.name, "c");
  for (const auto& variant : kesta::kGrayWordsRows) {
    for (size_t n = 1; n <= 70; ++n) {
      for (uint32_t seed = 0; seed < 8; ++seed) {
        SCOPED_TRACE(std::string(variant.name) + " n=" + std::to_string(n) + " seed " +
                     std::to_string(seed));
        const auto in = rowWords(n + 1, seed * 131 + static_cast<uint32_t>(n));
        std::vector<int32_t> want = garbage(n + 1, 1);
        std::vector<uint16_t> wantGrays(n + 1, 0xA5A5);
        plain.row(in.data(), want.data(), n, wantGrays.data());
        // Apart, into garbage, with and without gray values; and in place.
        std::vector<int32_t> got = garbage(n + 1, 2);
        std::vector<uint16_t> gotGrays(n + 1, 0x5A5A);
        variant.row(in.data(), got.data(), n, gotGrays.data());
        ASSERT_EQ(std::vector<int32_t>(got.begin(), got.end() - 1),
                  std::vector<int32_t>(want.begin(), want.end() - 1));
        ASSERT_EQ(got.back(), garbage(n + 1, 2).back());
        ASSERT_EQ(std::vector<uint16_t>(gotGrays.begin(), gotGrays.end() - 1),
                  std::vector<uint16_t>(wantGrays.begin(), wantGrays.end() - 1));
        ASSERT_EQ(gotGrays.back(), 0x5A5A);
        // At the ends of pages: apart, without gray values, and in place.
        PageEnd<int32_t> edgeIn(std::vector<int32_t>(in.begin(), in.end() - 1));
        PageEnd<int32_t> noGrays(garbage(n, 3));
        variant.row(edgeIn.data(), noGrays.data(), n, nullptr);
        ASSERT_EQ(noGrays.vector(), std::vector<int32_t>(want.begin(), want.end() - 1));
        variant.row(edgeIn.data(), edgeIn.data(), n, nullptr);
        ASSERT_EQ(edgeIn.vector(), noGrays.vector());
      }
    }
  }
}

TEST(GrayRows, PlainRowIsTheLiteralGrayValue) {
  const auto in = rowWords(4096, 99);
  std::vector<int32_t> got(in.size());
  kesta::GrayWordsRow_C(in.data(), got.data(), in.size(), nullptr);
  std::vector<int32_t> want(in.size());
  kesta::ref::convertGray(in.data(), want.data(), static_cast<int>(in.size()), 1);
  EXPECT_EQ(got, want);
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

// Reference words for the relief rows: mostly the current word with a few channels changed, so
// that equal differences, flat runs and every clamp occur.
std::vector<int32_t> relatedWords(const std::vector<int32_t>& cur, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> ref(cur.size());
  for (size_t i = 0; i < cur.size(); ++i) {
    const uint32_t pick = rng() % 6;
    const uint32_t c = static_cast<uint32_t>(cur[i]);
    if (pick == 0) {
      ref[i] = cur[i];  // terms (128, 128, 128)
    } else if (pick == 1) {
      const uint32_t d = rng() % 256;  // the same difference in all three channels, if it fits
      uint32_t r = c;
      bool fits = true;
      for (int sh = 0; sh < 24; sh += 8) fits = fits && ((c >> sh) & 255) >= d;
      if (fits) r = c - d * 0x010101u;
      ref[i] = static_cast<int32_t>(r);
    } else if (pick == 2) {
      ref[i] = static_cast<int32_t>(c ^ 0x00FFFFFFu);  // strong edges, both clamps
    } else {
      ref[i] = static_cast<int32_t>(rng());
    }
  }
  return ref;
}

TEST(ReliefRows, EveryVariantMatchesThePlainRow) {
  const auto& plain = kesta::kReliefRows[0];
  ASSERT_STREQ(plain.name, "c");
  for (const auto& variant : kesta::kReliefRows) {
    for (size_t n = 1; n <= 70; ++n) {
      for (uint32_t seed = 0; seed < 8; ++seed) {
        SCOPED_TRACE(std::string(variant.name) + " n=" + std::to_string(n) + " seed " +
                     std::to_string(seed));
        const auto cur = rowWords(n + 1, seed * 17 + static_cast<uint32_t>(n));
        const auto ref = relatedWords(cur, seed + 1000 * static_cast<uint32_t>(n));
        std::vector<int32_t> want = garbage(n + 1, 4);
        plain.row(cur.data(), ref.data(), want.data(), n);
        std::vector<int32_t> got = garbage(n + 1, 5);
        variant.row(cur.data(), ref.data(), got.data(), n);
        ASSERT_EQ(std::vector<int32_t>(got.begin(), got.end() - 1),
                  std::vector<int32_t>(want.begin(), want.end() - 1));
        ASSERT_EQ(got.back(), garbage(n + 1, 5).back());
        // In place, cur and ref at the ends of pages.
        PageEnd<int32_t> same(std::vector<int32_t>(cur.begin(), cur.end() - 1));
        PageEnd<int32_t> edgeRef(std::vector<int32_t>(ref.begin(), ref.end() - 1));
        variant.row(same.data(), edgeRef.data(), same.data(), n);
        ASSERT_EQ(same.vector(), std::vector<int32_t>(want.begin(), want.end() - 1));
      }
    }
  }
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

TEST(EdgeRows, EveryVariantMatchesThePlainRow) {
  const auto& plain = kesta::kEdgeRows[0];
  ASSERT_STREQ(plain.name, "c");
  std::mt19937 rng(5);
  for (const auto& variant : kesta::kEdgeRows) {
    for (size_t n = 1; n <= 70; ++n) {
      for (int32_t flip : {0, 255}) {
        SCOPED_TRACE(std::string(variant.name) + " n=" + std::to_string(n) + " flip " +
                     std::to_string(flip));
        // Rows of n + 2 gray values; extremes often, so the cap and both signs are reached.
        std::vector<uint16_t> rows[3];
        for (auto& row : rows) {
          for (size_t k = 0; k < n + 2; ++k) {
            const uint32_t pick = rng() % 4;
            row.push_back(static_cast<uint16_t>(pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256));
          }
        }
        std::vector<int32_t> want = garbage(n + 1, 7);
        plain.row(rows[0].data(), rows[1].data(), rows[2].data(), want.data(), n, flip);
        // Rows and output at the ends of pages: each row is read at exactly n + 2 values.
        PageEnd<uint16_t> up(rows[0]), mid(rows[1]), down(rows[2]);
        PageEnd<int32_t> got(garbage(n, 8));
        variant.row(up.data(), mid.data(), down.data(), got.data(), n, flip);
        ASSERT_EQ(got.vector(), std::vector<int32_t>(want.begin(), want.end() - 1));
      }
    }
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

// What the build system says this target compiles, set by tests/CMakeLists.txt from the
// processor and the portable switch, not from the compiler's macros: a build that silently
// lost its vector path fails here.
TEST(VectorPaths, EachFilterRunsTheVariantThisTargetCompiles) {
  const std::string path = kesta::test::expectedVectorPath();
  EXPECT_EQ(kesta::vectorPath(), path);
  const std::string rows = path == "sse2" ? "sse2" : path == "portable" ? "vector" : "neon";
  EXPECT_EQ(kesta::chosenRow(kesta::kGrayWordsRows).name, rows);
  EXPECT_EQ(kesta::chosenRow(kesta::kReliefRows).name, rows);
  // The edge row is written once in vector types for every target but x86.
  EXPECT_EQ(kesta::chosenRow(kesta::kEdgeRows).name, path == "sse2" ? "sse2" : "vector");
}

}  // namespace
