#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster/dither.h"
#include "raster/dots.h"
#include "raster/dots_rows.h"
#include "raster/pack_rows.h"
#include "tests/reference/reference.h"
#include "tests/support/page_end.h"
#include "tests/support/pictures.h"

namespace {

using kesta::test::allKinds;
using kesta::test::describe;
using kesta::test::makePicture;
using kesta::test::testSizes;

constexpr int32_t w(uint32_t v) { return static_cast<int32_t>(v); }
constexpr int32_t green(int g) { return g << 8; }

template <typename T>
using PageEnd = kesta::test::PageEndBuffer<T>;

TEST(Dither, MatchesTheLiteralThreePasses) {
  for (auto kind : allKinds()) {
    for (auto size : testSizes()) {
      SCOPED_TRACE(describe(kind, size.width, size.height));
      auto literal = makePicture(kind, size.width, size.height, 21);
      PageEnd<int32_t> fast(literal);
      kesta::doDither(fast.data(), size.width, size.height);
      kesta::ref::doDither(literal.data(), size.width, size.height);
      ASSERT_EQ(fast.vector(), literal);
    }
  }
}

TEST(Dither, MatchesTheLiteralThreePassesAcrossRowBands) {
  // Rows run side by side in bands: heights around multiples of the band sizes the kernel was
  // tuned over (4, 8 and 16 rows) and widths around the edges where rows enter and leave the
  // wavefront, with every picture kind.
  for (int height : {3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 48, 50}) {
    for (int width : {1, 2, 3, 4, 5, 7, 29, 30, 31, 32, 33, 34, 35, 36, 37, 64, 101}) {
      for (auto kind : allKinds()) {
        SCOPED_TRACE(describe(kind, width, height));
        auto fast = makePicture(kind, width, height, static_cast<uint32_t>(width * 131 + height));
        auto literal = fast;
        kesta::doDither(fast.data(), width, height);
        kesta::ref::doDither(literal.data(), width, height);
        ASSERT_EQ(fast, literal);
      }
    }
  }
}

TEST(Dither, MatchesTheLiteralThreePassesAtEveryWidthInFullBands) {
  // Every width 1..40 over bands of eight rows (the kernel's lanes): the edge steps alone, the
  // first blocks of eight inner steps and every short tail; one, two and two and a half bands.
  for (int height : {8, 16, 20}) {
    for (int width = 1; width <= 40; ++width) {
      for (auto kind : allKinds()) {
        SCOPED_TRACE(describe(kind, width, height));
        auto literal = makePicture(kind, width, height, static_cast<uint32_t>(width * 7 + height));
        PageEnd<int32_t> fast(literal);
        kesta::doDither(fast.data(), width, height);
        kesta::ref::doDither(literal.data(), width, height);
        ASSERT_EQ(fast.vector(), literal);
      }
    }
  }
}

TEST(Dither, LargestErrorsMatchTheLiteralThreePasses) {
  // Greens of 127 and 128 start errors of +127 and -127, the bound the kernel's 16-bit lanes
  // rely on; mixed at random, in stripes and as runs, across bands.
  std::mt19937 rng(7);
  for (int pattern = 0; pattern < 3; ++pattern) {
    for (int width : {1, 9, 23, 40}) {
      const int height = 37;
      std::vector<int32_t> fast(static_cast<size_t>(width) * height);
      for (size_t i = 0; i < fast.size(); ++i) {
        const size_t x = i % static_cast<size_t>(width);
        const bool high = pattern == 0   ? (rng() & 1) != 0
                          : pattern == 1 ? x % 2 == 0
                                         : (i / 5) % 2 == 1;
        fast[i] = w(0xFF000000u) | green(high ? 128 : 127);
      }
      auto literal = fast;
      kesta::doDither(fast.data(), width, height);
      kesta::ref::doDither(literal.data(), width, height);
      ASSERT_EQ(fast, literal) << pattern << " " << width;
    }
  }
}

TEST(Dither, KnownPictures) {
  struct Case {
    int width, height;
    std::vector<int32_t> in, out;
  };
  const int32_t W = w(0x00FFFFFF);
  const int32_t B = 0;
  const Case cases[] = {
      {1, 1, {green(127)}, {B}},
      {1, 1, {green(128)}, {W}},
      {1, 1, {w(0xFFFF7FFF)}, {B}},
      {1, 1, {w(0x00008000)}, {W}},
      {2, 1, {green(254), green(128)}, {W, W}},  // right share of -1 truncates to 0
      {2, 1, {green(100), green(100)}, {B, W}},  // 100 + 700/16 = 143
      {2, 2, {green(128), green(128), green(128), green(128)}, {W, B, B, W}},
      {3, 1, {w(0xFFFFFFFF), w(0xFFFFFFFF), w(0xFFFFFFFF)}, {W, W, W}},
      {1, 3, {w(0xFF000000), w(0xFF000000), w(0xFF000000)}, {B, B, B}},
  };
  for (const Case& c : cases) {
    auto p = c.in;
    kesta::doDither(p.data(), c.width, c.height);
    EXPECT_EQ(p, c.out);
  }
}

TEST(Dither, SharesTruncateTowardZero) {
  // Level 120 -> black with error 120; then 136 + 52 ... A negative error of -7 must give a
  // share of 0 to the right (an arithmetic shift would give -1).
  std::vector<int32_t> p = {green(248), green(127)};
  kesta::doDither(p.data(), 2, 1);
  // e = 248 - 255 = -7; right share (7 * -7) / 16 = -3, so 124 -> black.
  EXPECT_EQ(p[1], 0);
  std::vector<int32_t> q = {green(254), green(128)};
  kesta::doDither(q.data(), 2, 1);
  EXPECT_EQ(q[1], w(0x00FFFFFF));
}

TEST(Dots, MatchTheLiteralVersion) {
  for (auto kind : allKinds()) {
    for (auto size : testSizes()) {
      for (int pad : {0, 1, 7, 8, 13}) {
        SCOPED_TRACE(describe(kind, size.width, size.height) + " pad " + std::to_string(pad));
        const PageEnd<int32_t> in(makePicture(kind, size.width, size.height, 3));
        const int pw = size.width + pad;
        const size_t n = static_cast<size_t>(pw) * static_cast<size_t>(size.height);
        PageEnd<int8_t> fast(std::vector<int8_t>(n, 0x55));
        std::vector<int8_t> literal(n, 0x55);
        kesta::convertArgbToGrayscale(in.data(), size.width, size.height, pw, fast.data());
        kesta::ref::convertArgbToGrayscale(in.data(), size.width, size.height, pw, literal.data());
        ASSERT_EQ(fast.vector(), literal);
      }
    }
  }
}

TEST(Dots, KnownRaster) {
  const std::vector<int32_t> in = {w(0x00FFFFFF), 0, w(0x00FFFFFF), 0, 0, 0};
  std::vector<int8_t> dots(16);
  kesta::convertArgbToGrayscale(in.data(), 3, 2, 8, dots.data());
  EXPECT_EQ(dots, (std::vector<int8_t>{1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1}));
  std::vector<int8_t> packed(16, 0x55);
  kesta::createRawMonochromeData(dots.data(), 16, packed.data());
  EXPECT_EQ(static_cast<uint8_t>(packed[0]), 0xBF);
  EXPECT_EQ(static_cast<uint8_t>(packed[1]), 0x1F);
  for (size_t i = 2; i < 16; ++i) EXPECT_EQ(packed[i], 0) << i;

  const std::vector<int32_t> low = {w(0xFFFFFF7F), w(0x00000080), w(0xFFFF0000)};
  std::vector<int8_t> d(3);
  kesta::convertArgbToGrayscale(low.data(), 3, 1, 3, d.data());
  EXPECT_EQ(d, (std::vector<int8_t>{0, 1, 0}));

  std::vector<int8_t> pad(6, 0x55);
  kesta::convertArgbToGrayscale(nullptr, 0, 2, 3, pad.data());
  EXPECT_EQ(pad, std::vector<int8_t>(6, 1));
}

TEST(Packing, MatchesTheLiteralVersion) {
  std::mt19937 rng(99);
  for (int length : {0, 1, 7, 8, 9, 12, 15, 16, 17, 31, 64, 100, 1001}) {
    for (int trial = 0; trial < 4; ++trial) {
      std::vector<int8_t> dots(static_cast<size_t>(length));
      for (auto& d : dots) {
        // Mostly 0 and 1, with other byte values (2, -1, ...) that must not set a bit.
        const uint32_t r = rng() % 10;
        d = static_cast<int8_t>(r < 4 ? 0 : r < 8 ? 1 : static_cast<int>(rng() % 256) - 128);
      }
      const PageEnd<int8_t> in(dots);
      PageEnd<int8_t> fast(std::vector<int8_t>(dots.size(), 0x55));
      std::vector<int8_t> literal(dots.size(), 0x55);
      kesta::createRawMonochromeData(in.data(), length, fast.data());
      kesta::ref::createRawMonochromeData(dots.data(), length, literal.data());
      ASSERT_EQ(fast.vector(), literal) << length;
    }
  }
}

TEST(Packing, EveryPatternOfEightWithOtherBytesBeside) {
  // Every pattern of set dots, the others filled with byte values that must not set a bit
  // (0, 2, -1, 0x81, 0x11, -127), in groups packed alone and in pairs.
  const int8_t others[] = {0, 2, -1, static_cast<int8_t>(0x81), 0x11, -127};
  for (int length : {8, 16, 24}) {
    for (int pattern = 0; pattern < 256; ++pattern) {
      std::vector<int8_t> dots(static_cast<size_t>(length));
      for (size_t i = 0; i < dots.size(); ++i) {
        const int bit = (pattern >> (7 - static_cast<int>(i % 8))) & 1;
        // Later groups carry the pattern shifted, so the two bytes of a pair differ.
        const int shifted = ((pattern << (i / 8)) & (0x80 >> (i % 8))) != 0 ? 1 : 0;
        dots[i] = (i < 8 ? bit : shifted) ? 1 : others[(i + static_cast<size_t>(pattern)) % 6];
      }
      std::vector<int8_t> fast(dots.size(), 0x55), literal(dots.size(), 0x55);
      kesta::createRawMonochromeData(dots.data(), length, fast.data());
      kesta::ref::createRawMonochromeData(dots.data(), length, literal.data());
      ASSERT_EQ(fast, literal) << length << " " << pattern;
      ASSERT_EQ(static_cast<uint8_t>(fast[0]), pattern);
    }
  }
}

TEST(Packing, KnownBytes) {
  struct Case {
    std::vector<int8_t> dots;
    std::vector<uint8_t> packed;
  };
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 0, 0, 1}, {0x81, 0, 0, 0, 0, 0, 0, 0}},
      {std::vector<int8_t>(8, -1), std::vector<uint8_t>(8, 0)},
      {std::vector<int8_t>(8, 2), std::vector<uint8_t>(8, 0)},
      {std::vector<int8_t>(12, 1), {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {std::vector<int8_t>(7, 1), std::vector<uint8_t>(7, 0)},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<int8_t> out(c.dots.size(), 0x55);
    kesta::createRawMonochromeData(c.dots.data(), static_cast<int>(c.dots.size()), out.data());
    std::vector<uint8_t> got(out.begin(), out.end());
    EXPECT_EQ(got, c.packed);
  }
}

TEST(RasterRows, EveryDotsRowMatchesThePlainRowAtEveryWidth) {
  // Random words and every lowest byte 0..255 under random upper bytes, from a buffer that ends
  // a page, into one that ends a page pre-filled with garbage of its own.
  std::mt19937 rng(29);
  std::vector<int32_t> words;
  for (uint32_t low = 0; low < 256; ++low)
    words.push_back(static_cast<int32_t>((rng() << 8) | low));
  for (size_t width = 1; width <= 70; ++width) {
    for (size_t start : {size_t{0}, size_t{100}, size_t{190}}) {
      std::vector<int32_t> in(width);
      for (size_t i = 0; i < width; ++i) {
        in[i] = i % 2 == 0 ? words[(start + i) % words.size()] : static_cast<int32_t>(rng());
      }
      kesta::test::PageEndBuffer<int32_t> pixels(width);
      pixels.fill(in.data());
      std::vector<int8_t> expect(width, 0x55);
      kesta::DotsRow_C(pixels.data(), width, expect.data());
      for (const auto& v : kesta::kDotsRows) {
        SCOPED_TRACE(std::string(v.name) + " width " + std::to_string(width));
        kesta::test::PageEndBuffer<int8_t> out(width);
        for (size_t x = 0; x < width; ++x) out[x] = static_cast<int8_t>(rng());
        v.row(pixels.data(), width, out.data());
        ASSERT_EQ(std::vector<int8_t>(out.data(), out.data() + width), expect);
      }
    }
  }
  // The plain row itself against the literal version, on all 256 lowest bytes.
  std::vector<int8_t> literal(words.size()), plain(words.size());
  const int n = static_cast<int>(words.size());
  kesta::ref::convertArgbToGrayscale(words.data(), n, 1, n, literal.data());
  kesta::DotsRow_C(words.data(), words.size(), plain.data());
  EXPECT_EQ(plain, literal);
}

// Runs every row on `dots` (a whole number of groups) from a buffer that ends a page, into an
// output of exactly one byte per group that ends a page, pre-filled with garbage of its own,
// and requires the plain row's bytes.
void expectEveryPackRowAgrees(const std::vector<int8_t>& dots, uint32_t seed) {
  const size_t groups = dots.size() / 8;
  kesta::test::PageEndBuffer<int8_t> in(dots.size());
  in.fill(dots.data());
  std::vector<int8_t> expect(groups, 0x55);
  kesta::PackRow_C(in.data(), groups, expect.data());
  std::mt19937 rng(seed);
  for (const auto& v : kesta::kPackRows) {
    SCOPED_TRACE(std::string(v.name) + " groups " + std::to_string(groups));
    kesta::test::PageEndBuffer<int8_t> out(groups);
    for (size_t g = 0; g < groups; ++g) out[g] = static_cast<int8_t>(rng());
    v.row(in.data(), groups, out.data());
    ASSERT_EQ(std::vector<int8_t>(out.data(), out.data() + groups), expect);
  }
}

TEST(RasterRows, EveryPackRowMatchesThePlainRowAtEveryWidth) {
  std::mt19937 rng(41);
  for (size_t groups = 0; groups <= 70; ++groups) {
    std::vector<int8_t> dots(groups * 8);
    for (auto& d : dots) {
      const uint32_t r = rng() % 8;
      d = static_cast<int8_t>(r < 3 ? 0 : r < 6 ? 1 : static_cast<int>(rng() % 256) - 128);
    }
    expectEveryPackRowAgrees(dots, static_cast<uint32_t>(groups));
  }
}

TEST(RasterRows, EveryPackRowSetsBitsOnlyForOne) {
  // Every byte value at every position of a 64-dot block (the widest row's step), among ones
  // and among zeros, then whole blocks of each value.
  for (int8_t background : {int8_t{1}, int8_t{0}}) {
    for (int value = -128; value < 128; ++value) {
      std::vector<int8_t> dots;
      for (size_t at = 0; at < 64; ++at) {
        for (size_t i = 0; i < 64; ++i) {
          dots.push_back(i == at ? static_cast<int8_t>(value) : background);
        }
      }
      expectEveryPackRowAgrees(dots, static_cast<uint32_t>(value + 128));
    }
  }
  std::vector<int8_t> blocks;
  for (int value = -128; value < 128; ++value) {
    blocks.insert(blocks.end(), 64, static_cast<int8_t>(value));
  }
  expectEveryPackRowAgrees(blocks, 5);
  std::vector<int8_t> literal(blocks.size());
  kesta::ref::createRawMonochromeData(blocks.data(), static_cast<int>(blocks.size()),
                                      literal.data());
  std::vector<int8_t> fast(blocks.size());
  kesta::chosenRow(kesta::kPackRows).row(blocks.data(), blocks.size() / 8, fast.data());
  EXPECT_EQ(std::vector<int8_t>(fast.begin(), fast.begin() + 2048),
            std::vector<int8_t>(literal.begin(), literal.begin() + 2048));
}

}  // namespace
