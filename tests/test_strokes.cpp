/*
 * Checks kesta::convertStrokes, which turns a picture gray in place and writes its edge strokes to
 * a second buffer. One test compares both buffers with a literal reference over generated
 * pictures, sizes and both polarities. Another holds the fast and the literal version to
 * hand-worked results, so an error common to both would still show. The rest pin down the gray
 * words, the form of the stroke words and empty pictures. Inputs are copied before each comparison
 * because the filter overwrites its pixels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filters/strokes.h"
#include "tests/reference/neighbour_ref.h"
#include "tests/support/page_end.h"
#include "tests/support/pictures.h"

namespace {

using kesta::test::allKinds;
using kesta::test::describe;
using kesta::test::garbage;
using kesta::test::makePicture;
using kesta::test::testSizes;

// Lets ARGB words with the top bit set stand in braced int32_t lists, where a bare 0xFF000000
// would be a narrowing error; w(0xFFFFFFFF) is -1.
constexpr int32_t w(uint32_t v) { return static_cast<int32_t>(v); }

template <typename T>
using PageEnd = kesta::test::PageEndBuffer<T>;

std::vector<kesta::test::Size> strokeSizes() {
  auto sizes = testSizes();
  // Wide pictures run in strips of columns; their seams must not show.
  constexpr int kStrip = static_cast<int>(kesta::kStrokesStrip);
  // With a border column on each side, width kStrip + 2 has exactly kStrip inner columns and
  // kStrip + 1 has one fewer. The last size has 2 * kStrip + 15, more than two strips. Heights 3
  // to 5 leave one to three inner rows.
  sizes.push_back({kStrip, 3});
  sizes.push_back({kStrip + 1, 4});
  sizes.push_back({kStrip + 2, 3});
  sizes.push_back({2 * kStrip + 17, 5});
  return sizes;
}

TEST(Strokes, MatchTheLiteralThreeSteps) {
  for (bool bright : {true, false}) {
    for (auto kind : allKinds()) {
      for (auto size : strokeSizes()) {
        SCOPED_TRACE(describe(kind, size.width, size.height) + (bright ? " bright" : " dark"));
        const auto in = makePicture(kind, size.width, size.height, 41);
        // Stale caller words in `strokes` that would show through wherever nothing is written.
        auto stale = garbage(in.size(), 17);
        // Both buffers end pages: a write or read past either faults.
        PageEnd<int32_t> fastPixels(in), fastStrokes(stale);
        // Taken from the untouched inputs, so both versions start from the same pixels and the
        // same stale strokes.
        auto literalPixels = in;
        auto literalStrokes = stale;
        ASSERT_TRUE(kesta::convertStrokes(fastPixels.data(), fastStrokes.data(), size.width,
                                          size.height, bright));
        kesta::ref::convertStrokes(literalPixels.data(), literalStrokes.data(), size.width,
                                   size.height, bright);
        // The pixels are compared as well, since the gray picture left in them is part of the
        // result.
        ASSERT_EQ(fastPixels.vector(), literalPixels);
        ASSERT_EQ(fastStrokes.vector(), literalStrokes);
      }
    }
  }
}

// One hand-worked case. Both vectors are row by row and must hold width * height words: the test
// sizes its buffers from pixels alone and never checks the dimensions against them.
struct Fixture {
  const char* what;
  int width, height;
  std::vector<int32_t> pixels;
  bool bright;
  std::vector<int32_t> strokes;
};

// Repeats one row height times, so the picture changes only from left to right. perColumn needs at
// least width entries; columns(3, 2, {B, W, B}) gives B W B B W B.
std::vector<int32_t> columns(int width, int height, const std::vector<int32_t>& perColumn) {
  std::vector<int32_t> p;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.push_back(perColumn[static_cast<size_t>(x)]);
  }
  return p;
}

TEST(Strokes, KnownPictures) {
  const int32_t B = w(0xFF000000), W = w(0xFFFFFFFF);
  // Stroke words carry alpha 0, so full white is 0x00FFFFFF here, unlike the opaque W of the
  // pictures.
  const int32_t on = w(0x00FFFFFF), off = 0;
  std::vector<int32_t> dot(25, B);
  dot[12] = W;
  std::vector<int32_t> dotStrokes(25, off);
  for (int y = 1; y <= 3; ++y) {
    for (int x = 1; x <= 3; ++x) {
      // The white pixel at (2, 2), index 2 * 5 + 2 = 12, stays off: its eight neighbours are all
      // black, so their differences cancel. Each of those neighbours has the white pixel on one
      // side only and saturates.
      if (x != 2 || y != 2) dotStrokes[static_cast<size_t>(y * 5 + x)] = on;
    }
  }
  // Right column x = 4 is a border; (3, y) is inner and sees the white pixel.
  const Fixture cases[] = {
      // Two black columns then two white: H = -1020 at (1, 1) and (2, 1).
      {"edge bright",
       4,
       3,
       columns(4, 3, {B, B, W, W}),
       true,
       {off, off, off, off, off, on, on, off, off, off, off, off}},
      {"edge dark",
       4,
       3,
       columns(4, 3, {B, B, W, W}),
       false,
       {on, on, on, on, on, off, off, on, on, on, on, on}},
      // Gray values 9, 19, 30, 39: (1, 1) gets 4 * 21 = 84, (2, 1) gets 4 * 20 = 80.
      {"ramp",
       4,
       3,
       columns(4, 3, {w(0xFF0A0A0A), w(0xFF141414), w(0xFF1E1E1E), w(0xFF282828)}),
       true,
       {off, off, off, off, off, w(0x00545454), w(0x00505050), off, off, off, off, off}},
      {"single white dot", 5, 5, dot, true, dotStrokes},
      {"flat dark", 3, 3, std::vector<int32_t>(9, w(0xFF336699)), false,
       std::vector<int32_t>(9, on)},
      {"flat bright", 3, 3, std::vector<int32_t>(9, w(0xFF336699)), true,
       std::vector<int32_t>(9, off)},
      {"height 2", 3, 2, columns(3, 2, {B, W, B}), true, std::vector<int32_t>(6, off)},
      {"height 1", 4, 1, {B, W, B, W}, false, std::vector<int32_t>(4, on)},
      {"width 2", 2, 4, columns(2, 4, {B, W}), false, std::vector<int32_t>(8, on)},
      {"width 1", 1, 3, {W, B, W}, true, std::vector<int32_t>(3, off)},
  };
  for (const Fixture& c : cases) {
    SCOPED_TRACE(c.what);
    auto pixels = c.pixels;
    auto strokes = garbage(pixels.size(), 5);
    ASSERT_TRUE(kesta::convertStrokes(pixels.data(), strokes.data(), c.width, c.height, c.bright));
    EXPECT_EQ(strokes, c.strokes);
    // The literal version agrees with the fixture too.
    auto literalPixels = c.pixels;
    auto literalStrokes = garbage(pixels.size(), 5);
    kesta::ref::convertStrokes(literalPixels.data(), literalStrokes.data(), c.width, c.height,
                               c.bright);
    EXPECT_EQ(literalStrokes, c.strokes);
  }
}

TEST(Strokes, LeaveGrayWordsWithTheSourceAlpha) {
  // The first two words differ only in alpha and must get the same gray, 0x2D. At height 2 there
  // is no inner pixel, yet every pixel is still expected to turn gray.
  std::vector<int32_t> pixels = {w(0xFF123456), w(0x80123456), w(0x00FFFFFF),
                                 w(0xFF808080), w(0x7FC86432), w(0x00000000)};
  std::vector<int32_t> strokes(6);
  ASSERT_TRUE(kesta::convertStrokes(pixels.data(), strokes.data(), 3, 2, true));
  EXPECT_EQ(pixels, (std::vector<int32_t>{w(0xFF2D2D2D), w(0x802D2D2D), w(0x00FFFFFF),
                                          w(0xFF7F7F7F), w(0x7F7C7C7C), w(0x00000000)}));
}

TEST(Strokes, PackedValuesHaveAlphaZero) {
  for (bool bright : {true, false}) {
    auto pixels = makePicture(kesta::test::Kind::kRandom, 33, 9, 3);
    std::vector<int32_t> strokes = garbage(pixels.size(), 9);
    kesta::convertStrokes(pixels.data(), strokes.data(), 33, 9, bright);
    for (int32_t s : strokes) {
      const uint32_t u = static_cast<uint32_t>(s);
      EXPECT_EQ(u >> 24, 0u);
      // Holds only when the three colour bytes are equal: 0x54 * 0x010101 is 0x00545454.
      EXPECT_EQ(u, (u & 0xFF) * 0x010101u);
    }
  }
}

TEST(Strokes, EmptyPicturesTouchNothing) {
  // One real word in each buffer, so a stray write to the first element would show even though the
  // picture has no pixels. Width 0 and height 0 are tried separately, each with the other
  // dimension at 1.
  std::vector<int32_t> pixels = {w(0x12345678)}, strokes = {w(0x9ABCDEF0)};
  kesta::convertStrokes(pixels.data(), strokes.data(), 0, 1, true);
  kesta::convertStrokes(pixels.data(), strokes.data(), 1, 0, false);
  EXPECT_EQ(pixels[0], w(0x12345678));
  EXPECT_EQ(strokes[0], w(0x9ABCDEF0));
}

}  // namespace
