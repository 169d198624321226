#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filters/relief.h"
#include "tests/reference/neighbour_ref.h"
#include "tests/reference/reference.h"
#include "tests/support/page_end.h"
#include "tests/support/pictures.h"

namespace {

using kesta::test::allKinds;
using kesta::test::describe;
using kesta::test::makePicture;
using kesta::test::testSizes;
using kesta::test::word;

constexpr int32_t w(uint32_t v) { return static_cast<int32_t>(v); }

std::vector<kesta::test::Size> reliefSizes() {
  auto sizes = testSizes();
  // Two rows carry the whole reference of the next column; wide pictures cross internal strips.
  sizes.push_back({9, 2});
  constexpr int kStrip = static_cast<int>(kesta::kReliefStrip);
  sizes.push_back({kStrip + 6, 3});
  sizes.push_back({2 * kStrip + 52, 5});
  sizes.push_back({kStrip, 4});
  sizes.push_back({kStrip + 1, 2});
  sizes.push_back({3, kStrip + 6});
  return sizes;
}

TEST(Relief, MatchesTheLiteralColumnWalk) {
  for (auto kind : allKinds()) {
    for (auto size : reliefSizes()) {
      SCOPED_TRACE(describe(kind, size.width, size.height));
      auto literal = makePicture(kind, size.width, size.height, 31);
      kesta::test::PageEndBuffer<int32_t> fast(literal);  // past the picture: a fault
      ASSERT_TRUE(kesta::convertRelief(fast.data(), size.width, size.height));
      kesta::ref::convertRelief(literal.data(), size.width, size.height);
      ASSERT_EQ(fast.vector(), literal);
    }
  }
}

TEST(Relief, LevelOfEveryColourAgainstBlackAndOfBlackAgainstEveryColour) {
  // One row [c, c', 0, 0, ...]: each colour is measured against a 0 two to its left, and each 0
  // against that colour, so the terms 128 + channel and 128 - channel of all 16.7 million
  // colours pass through the fast kernel's integer shortcut and its double lanes.
  constexpr uint32_t kChunk = 1u << 20;
  std::vector<int32_t> row(2 * kChunk);
  for (uint32_t first = 0; first < (1u << 24); first += kChunk) {
    for (uint32_t k = 0; k < kChunk; k += 2) {
      const uint32_t c = first + k;
      row[2 * k] = static_cast<int32_t>(0xFF000000u | c);
      row[2 * k + 1] = static_cast<int32_t>(0x80000000u | (c + 1));
      row[2 * k + 2] = 0;
      row[2 * k + 3] = 0;
    }
    auto literal = row;
    ASSERT_TRUE(kesta::convertRelief(row.data(), static_cast<int>(row.size()), 1));
    kesta::ref::convertRelief(literal.data(), static_cast<int>(literal.size()), 1);
    ASSERT_EQ(row, literal) << "colours from " << first;
  }
}

TEST(Relief, ClampedLevelsOfKnownPictures) {
  const int32_t black = w(0xFF000000);
  const int32_t white = w(0xFFFFFFFF);
  struct Case {
    const char* what;
    int width, height;
    std::vector<int32_t> in, out;
  };
  const Case cases[] = {
      // The first pixel is measured against the word 0.
      {"black first", 1, 1, {black}, {w(0xFF7F7F7F)}},         // level 127
      {"white first", 1, 1, {white}, {w(0xFFFFFFFF)}},         // 383, clamped to 255
      {"127 first", 1, 1, {w(0xFF7F7F7F)}, {w(0xFFFFFFFF)}},   // 255
      {"alpha kept", 1, 1, {w(0x00000000)}, {w(0x007F7F7F)}},  // 127, alpha 0
      // The second pixel against the first; the third against the first again.
      {"white after black", 1, 2, {black, white}, {w(0xFF7F7F7F), w(0xFFFFFFFF)}},
      {"black after white", 1, 2, {white, black}, {w(0xFFFFFFFF), w(0xFF000000)}},  // -127 -> 0
      {"half alpha clamp low",
       2,
       1,
       {w(0x80FFFFFF), w(0x80000000)},
       {w(0x80FFFFFF), w(0x80000000)}},
      // Flat picture: three terms of 128 give 127, not 128.
      {"flat",
       3,
       1,
       {w(0xFF336699), w(0xFF336699), w(0xFF336699)},
       {w(0xFFDCDCDC), w(0xFF7F7F7F), w(0xFF7F7F7F)}},  // first: 220 against the word 0
      // One column U, V, W: W is compared with U, not with V and not with U's relief.
      {"two back", 1, 3, {black, white, black}, {w(0xFF7F7F7F), w(0xFFFFFFFF), w(0xFF7F7F7F)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = c.in;
    ASSERT_TRUE(kesta::convertRelief(p.data(), c.width, c.height));
    EXPECT_EQ(p, c.out);
    auto literal = c.in;
    kesta::ref::convertRelief(literal.data(), c.width, c.height);
    EXPECT_EQ(literal, c.out);
  }
}

TEST(Relief, ColumnTopTakesThePreviousColumnsLastTwoPixels) {
  // 2 x 3: (1, 0) is measured against (0, 1) and (1, 1) against (0, 2). Distinct blue values
  // make each reference visible in the level: level = gray(128, 128, 128 + blue(c) - blue(r)).
  const int32_t a = word(255, 0, 0, 10), b = word(255, 0, 0, 40), c = word(255, 0, 0, 90);
  const int32_t d = word(255, 0, 0, 200), e = word(255, 0, 0, 250), f = word(255, 0, 0, 0);
  // Row-major: row 0 = a d, row 1 = b e, row 2 = c f.
  std::vector<int32_t> p = {a, d, b, e, c, f};
  auto level = [](int32_t cur, int32_t ref) {
    const int v = kesta::ref::grayValue(128, 128, 128 + (cur & 255) - (ref & 255));
    return v < 0 ? 0 : v > 255 ? 255 : v;
  };
  const int32_t expect[6] = {
      level(a, 0), level(d, b),  // (1,0) against (0,1)
      level(b, a), level(e, c),  // (1,1) against (0,2)
      level(c, a), level(f, d),  // y >= 2: two rows up in the same column
  };
  kesta::convertRelief(p.data(), 2, 3);
  for (size_t i = 0; i < 6; ++i) {
    const int32_t v = expect[i];
    EXPECT_EQ(p[i], word(255, static_cast<uint32_t>(v), static_cast<uint32_t>(v),
                         static_cast<uint32_t>(v)))
        << i;
  }
}

TEST(Relief, EmptyPicturesTouchNothing) {
  std::vector<int32_t> p = {w(0x12345678), w(0x9ABCDEF0)};
  const auto before = p;
  kesta::convertRelief(p.data(), 0, 2);
  kesta::convertRelief(p.data(), 2, 0);
  EXPECT_EQ(p, before);
}

TEST(Relief, EveryOutputIsGrayWithItsOwnAlpha) {
  const auto in = makePicture(kesta::test::Kind::kRandom, 61, 7, 5);
  auto p = in;
  kesta::convertRelief(p.data(), 61, 7);
  for (size_t i = 0; i < p.size(); ++i) {
    const uint32_t u = static_cast<uint32_t>(p[i]);
    EXPECT_EQ(u >> 24, static_cast<uint32_t>(in[i]) >> 24) << i;
    EXPECT_EQ(u & 0xFF, (u >> 8) & 0xFF) << i;
    EXPECT_EQ(u & 0xFF, (u >> 16) & 0xFF) << i;
  }
}

}  // namespace
