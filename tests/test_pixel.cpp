#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pixel/channels.h"
#include "pixel/mirror.h"
#include "pixel/pixel.h"
#include "tests/reference/reference.h"

namespace {

constexpr int32_t w(uint32_t v) { return static_cast<int32_t>(v); }

TEST(Channels, TakeWordsApartAndTogether) {
  struct Case {
    int32_t p;
    int32_t a, r, g, b;
  };
  const Case cases[] = {
      {w(0xFF123456), 255, 0x12, 0x34, 0x56},
      {w(0x80000000), 128, 0, 0, 0},
      {w(0x7F00FF01), 127, 0, 255, 1},
      {w(0xFFFFFFFF), 255, 255, 255, 255},
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_EQ(alpha(c.p), c.a);
    EXPECT_EQ(red(c.p), c.r);
    EXPECT_EQ(green(c.p), c.g);
    EXPECT_EQ(blue(c.p), c.b);
    EXPECT_EQ(ARGB(c.a, c.r, c.g, c.b), c.p);
  }
}

TEST(Channels, ChannelOfSelectsOrGivesMinusOne) {
  const int32_t p = static_cast<int32_t>(0x80A1B2C3u);
  const struct {
    int32_t selector;
    int32_t value;
  } cases[] = {{0, 0xA1}, {1, 0xB2}, {2, 0xC3}, {-1, -1}, {3, -1}, {INT32_MIN, -1},
               {INT32_MAX, -1}};
  for (const auto& c : cases) EXPECT_EQ(kesta::channelOf(p, c.selector), c.value) << c.selector;
}

TEST(Channels, ArgbMasksNothing) {
  EXPECT_EQ(ARGB(255, 0, 0, -1), w(0xFFFFFFFF));
  EXPECT_EQ(ARGB(0, 0, 256, 0), w(0x00010000));
  EXPECT_EQ(ARGB(255, 255, 255, 255), -1);
  EXPECT_EQ(ARGB(255, 0, 0, 0), w(0xFF000000));
  EXPECT_EQ(ARGB(0, -127, -127, -127), w(0xFFFFFF81));  // a negative level spills everywhere
  EXPECT_EQ(ARGB(0x1FF, 0, 0, 0), w(0xFF000000));       // bits past 31 are lost
}

TEST(Channels, MinMaxAreSigned) {
  EXPECT_EQ(min(-5, 3), -5);
  EXPECT_EQ(max(-5, 3), 3);
  EXPECT_EQ(min(INT32_MIN, INT32_MAX), INT32_MIN);
  EXPECT_EQ(max(INT32_MIN, INT32_MAX), INT32_MAX);
  EXPECT_EQ(min(7, 7), 7);
}

TEST(GrayValue, KnownValues) {
  struct Case {
    int r, g, b, gray;
  };
  const Case cases[] = {
      {255, 255, 255, 255}, {0, 0, 0, 0},       {128, 128, 128, 127}, {1, 1, 1, 0},
      {2, 2, 2, 1},         {100, 100, 100, 100}, {127, 127, 127, 127}, {254, 254, 254, 254},
      {255, 0, 0, 76},      {0, 255, 0, 150},   {0, 0, 255, 28},      {200, 100, 50, 124},
      {0, 0, 9, 0},         {0, 0, 10, 1},      {0, 30, 30, 21},      {0, 10, 10, 7},
      {-1, -1, -1, 0},      {-2, -2, -2, -1},   {-127, -127, -127, -127}, {383, 383, 383, 383},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    EXPECT_EQ(kesta::grayValue(c.r, c.g, c.b), c.gray);
    EXPECT_EQ(kesta::ref::grayValue(c.r, c.g, c.b), c.gray);
  }
}

TEST(GrayValue, EqualChannelGraysLoseAUnitExactly67Times) {
  int below = 0;
  for (int v = 0; v < 256; ++v) {
    const int g = kesta::grayValue(v, v, v);
    ASSERT_TRUE(g == v || g == v - 1) << v;
    below += g == v - 1;
  }
  EXPECT_EQ(below, 67);
  for (int v : {1, 2, 4, 5, 8, 10, 16, 20, 21, 31, 32, 64, 126, 128, 252, 253}) {
    EXPECT_EQ(kesta::grayValue(v, v, v), v - 1) << v;
  }
}

// Numbers computed once from the literal sum (r * 0.3 + g * 0.59) + b * 0.11 in IEEE double,
// each operation rounded, over every one of the 16.7 million colours: the FNV-1a digest of the
// gray values as bytes (r, then g, then b ascending, b fastest), and how many of them fall a unit
// below the exact (30r + 59g + 11b) / 100 (none falls further, none lies above). Fixed here, not
// recomputed by the test, so the flags of this build cannot move the yardstick with the code:
// with fused multiply-adds 31,375 gray values change (digest 0x220428737a7fa9e6, 39,063 below),
// with x87 excess precision 132,583 (digest 0xa4ba55e8239fc2f4, 167,789 below).
constexpr uint64_t kEveryColourGrayDigest = 0x1a28da89063a81f3u;
constexpr int64_t kEveryColourUnitsBelowExact = 35206;

// FNV-1a, 64 bits.
constexpr uint64_t kFnvOffset = 14695981039346656037u;
constexpr uint64_t kFnvPrime = 1099511628211u;

struct EveryColour {
  uint64_t digest = kFnvOffset;
  int64_t unitsBelow = 0;
  int64_t otherwise = 0;  // neither the exact value nor a unit below it
  void add(int r, int g, int b, int32_t gray) {
    digest = (digest ^ static_cast<uint8_t>(gray)) * kFnvPrime;
    const int32_t exact = (30 * r + 59 * g + 11 * b) / 100;
    unitsBelow += gray == exact - 1 ? 1 : 0;
    otherwise += gray != exact && gray != exact - 1 ? 1 : 0;
  }
};

template <typename Gray>
EveryColour everyColour(Gray gray) {
  EveryColour all;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) all.add(r, g, b, gray(r, g, b));
    }
  }
  return all;
}

TEST(GrayValue, EveryColourGivesTheDigestOfTheLiteralSum) {
  // The vector kernel, four colours of one row of blues at a time.
  auto vector4 = [](int r, int g, int b) {
    using kesta::simd::i32x4;
    const i32x4 blues = {b & ~3, (b & ~3) + 1, (b & ~3) + 2, (b & ~3) + 3};
    const i32x4 grays = kesta::simd::grayValue4(i32x4{r, r, r, r}, i32x4{g, g, g, g}, blues);
    return grays[b & 3];
  };
  const struct {
    const char* name;
    EveryColour all;
  } versions[] = {
      {"grayValue", everyColour([](int r, int g, int b) { return kesta::grayValue(r, g, b); })},
      {"reference", everyColour([](int r, int g, int b) { return kesta::ref::grayValue(r, g, b); })},
      {"grayValue4", everyColour(vector4)},
  };
  for (const auto& v : versions) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(v.all.digest, kEveryColourGrayDigest);
    EXPECT_EQ(v.all.unitsBelow, kEveryColourUnitsBelowExact);
    EXPECT_EQ(v.all.otherwise, 0);
  }
}

}  // namespace

// Streamed or plain, a copy writes exactly its n words at any alignment of either end, and
// nothing beside them.
TEST(StreamWords, CopiesExactlyItsWordsAtEveryAlignment) {
  std::vector<int32_t> from(80);
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<int32_t>(0x9E3779B9u * (i + 1));
  for (bool stream : {false, true}) {
    for (size_t offset = 0; offset < 4; ++offset) {
      for (size_t source = 0; source < 4; ++source) {
        for (size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 64}) {
          SCOPED_TRACE(std::to_string(stream) + " " + std::to_string(offset) + " " +
                       std::to_string(source) + " " + std::to_string(n));
          alignas(64) int32_t to[80];
          for (int32_t& word : to) word = -7;
          kesta::streamWords(to + offset, from.data() + source, n, stream);
          for (size_t i = 0; i < 80; ++i) {
            const bool inside = i >= offset && i < offset + n;
            ASSERT_EQ(to[i], inside ? from[source + i - offset] : -7) << i;
          }
        }
      }
    }
  }
}
