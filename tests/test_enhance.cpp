// Window statistics and the two enhancements: fixed cases, and the fast engine against the
// literal per-window reference, bit for bit. The certificate that makes the engine exact is
// checked directly (the literal sum inside its bracket) and by running the fallback on
// thousands of pixels with a widened margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "enhance/enhance_drivers.h"
#include "enhance/enhance_engine.h"
#include "enhance/enhance_rows.h"
#include "enhance/image_enhance.h"
#include "enhance/window_stats.h"
#include "enhance/word_enhance.h"
#include "tests/reference/enhance_ref.h"
#include "tests/support/build_paths.h"
#include "tests/support/enhance_rows.h"
#include "tests/support/page_end.h"
#include "tests/support/pictures.h"

namespace {

using kesta::test::garbage;
using kesta::test::makePicture;
using kesta::test::word;

constexpr int32_t w(uint32_t v) { return static_cast<int32_t>(v); }

const int kMaxGains[] = {-1, 0, 1, 2, 4, 10, 1000};

// The engine's policy: `widen` scales the margin (0 removes it), `columnSideLimit` 0 sends every
// call down the literal path of windows too large for 32-bit column sums, `rows` the rows that
// run. The drivers return how many fallbacks they ran.
using kesta::enhance::Outcome;
using kesta::enhance::Policy;

using Enhance = bool (*)(const int32_t*, int32_t*, int, int, int, int);
using Literal = void (*)(const int32_t*, int32_t*, int, int, int, int);

using WithPolicy = Outcome (*)(const int32_t*, int32_t*, int, int, int, int, const Policy&);

struct Method {
  const char* name;
  Enhance fast;
  Literal literal;
  WithPolicy withPolicy;  // the engine with a test's policy
  int passes;             // statistics passes per position of the literal version: its cost
};

const Method kMethods[] = {
    {"text", kesta::wordEnhance, kesta::ref::wordEnhance, kesta::enhance::wordEnhanceWith, 2},
    {"image", kesta::imageEnhance, kesta::ref::imageEnhance, kesta::enhance::imageEnhanceWith,
     6},
};
const Method& kText = kMethods[0];
const Method& kImage = kMethods[1];

Outcome runWith(const Method& m, const int32_t* src, int32_t* dst, int width, int height,
                int radius, int maxGain, const Policy& policy) {
  return m.withPolicy(src, dst, width, height, radius, maxGain, policy);
}

using Scene = kesta::test::EnhanceScene;
using kesta::test::enhanceSceneName;
using kesta::test::makeEnhanceScene;

const Scene kScenes[] = {Scene::kOneOdd,  Scene::kBlackAreas, Scene::kLowLevels,
                         Scene::kUniform, Scene::kTextPage,   Scene::kTwoGrays};

// The library and the literal version on the same picture and garbage canvas.
void expectSame(const Method& m, const std::vector<int32_t>& src, int width, int height,
                int radius, int maxGain, uint32_t seed) {
  SCOPED_TRACE(std::string(m.name) + " " + std::to_string(width) + "x" + std::to_string(height) +
               " radius " + std::to_string(radius) + " maxGain " + std::to_string(maxGain));
  const auto canvas = garbage(src.size(), seed);
  auto literal = canvas;
  m.literal(src.data(), literal.data(), width, height, radius, maxGain);
  // Both pictures end a page: a read or write past either faults.
  kesta::test::PageEndBuffer<int32_t> in(src);
  kesta::test::PageEndBuffer<int32_t> fast(canvas);
  ASSERT_TRUE(m.fast(in.data(), fast.data(), width, height, radius, maxGain));
  ASSERT_EQ(fast.vector(), literal);
}

// ---------------------------------------------------------------------------------------------
// Window statistics.

TEST(WindowStatistics, KnownWindows) {
  const int32_t one[] = {w(0x12345680)};
  const EnhanceWindow single{0, 0, 1, 1};
  EXPECT_EQ(GetAvgOfWordEnhance(&single, 1, one), 128.0);
  EXPECT_EQ(GetVarianceOfWordEnhance(&single, 128.0, 1, one), 0.0);

  const std::vector<int32_t> white(9, w(0xFFFFFFFF));
  const EnhanceWindow three{0, 0, 3, 3};
  const double m = GetAvgOfWordEnhance(&three, 3, white.data());
  EXPECT_EQ(m, 28.333333333333332);
  EXPECT_EQ(m, 2295.0 / 9.0 / 9.0);  // two divisions, not one by 81
  EXPECT_EQ(GetVarianceOfWordEnhance(&three, m, 3, white.data()), 5708.641975308641);
  for (int32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(GetAvgOfImageEnhance(&three, 3, white.data(), c), 255.0);
    EXPECT_EQ(GetVarianceOfImageEnhance(&three, 255.0, 3, white.data(), c), 0.0);
  }
  // Only the low byte counts for the text functions.
  const std::vector<int32_t> lowZero(9, w(0xFFFFFF00));
  EXPECT_EQ(GetAvgOfWordEnhance(&three, 3, lowZero.data()), 0.0);
  EXPECT_EQ(GetVarianceOfWordEnhance(&three, 0.0, 3, lowZero.data()), 0.0);
  // A selector other than 0, 1, 2 adds no term.
  for (int32_t c : {3, -1, 1000}) {
    EXPECT_EQ(GetAvgOfImageEnhance(&three, 3, white.data(), c), 0.0);
    EXPECT_EQ(GetVarianceOfImageEnhance(&three, 7.5, 3, white.data(), c), 0.0);
  }
}

TEST(WindowStatistics, ReadsTheWindowThroughTheStride) {
  const int width = 5;
  auto pixels = garbage(25, 4);
  const int32_t picked[] = {width + 1, width + 2, 2 * width + 1, 2 * width + 2};
  const int32_t values[] = {10, 20, 40, 81};
  for (int k = 0; k < 4; ++k) {
    pixels[static_cast<size_t>(picked[k])] = static_cast<int32_t>(
        (static_cast<uint32_t>(pixels[static_cast<size_t>(picked[k])]) & 0xFFFFFF00u) |
        static_cast<uint32_t>(values[k]));
  }
  const EnhanceWindow win{1, 1, 2, 2};
  EXPECT_EQ(GetAvgOfWordEnhance(&win, width, pixels.data()), 151.0 / 4.0 / 4.0);
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double d = values[k] - 3.0;
    sum += d * d;
  }
  EXPECT_EQ(GetVarianceOfWordEnhance(&win, 3.0, width, pixels.data()), sum / 4.0 / 4.0);
  const double blueSum = 151.0;
  EXPECT_EQ(GetAvgOfImageEnhance(&win, width, pixels.data(), 2), blueSum / 4.0);
}

TEST(WindowStatistics, EmptyWindowsDivideZeroByTheThirtyTwoBitCount) {
  const int32_t pixel[] = {w(0xFFFFFFFF)};
  struct Case {
    EnhanceWindow window;
    bool nan;       // N = 0
    bool negative;  // N < 0: one division gives -0.0, the text functions' two give +0.0
  };
  const Case cases[] = {
      {{0, 0, 0, 5}, true, false},
      {{0, 0, -3, 4}, false, true},
      {{0, 0, -3, -4}, false, false},  // N = 12 but no pixel is read
      // 65536 × -65536 wraps to 0 in 32 bits: not a number, although the true product is not 0.
      {{0, 0, 65536, -65536}, true, false},
      // 65537 × -65537 wraps to -131073.
      {{0, 0, 65537, -65537}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.width) + "x" + std::to_string(c.window.height));
    const double results[] = {GetAvgOfWordEnhance(&c.window, 1, pixel),
                              GetVarianceOfWordEnhance(&c.window, 1.0, 1, pixel),
                              GetAvgOfImageEnhance(&c.window, 1, pixel, 0),
                              GetVarianceOfImageEnhance(&c.window, 1.0, 1, pixel, 1)};
    for (int k = 0; k < 4; ++k) {
      const double r = results[k];
      if (c.nan) {
        EXPECT_TRUE(std::isnan(r)) << k;
      } else {
        EXPECT_EQ(r, 0.0) << k;
        EXPECT_EQ(std::signbit(r), c.negative && k >= 2) << k;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Fixed cases of the enhancements.

TEST(WordEnhance, UniformAreasAtRadiusOne) {
  struct Case {
    uint32_t c;
    int maxGain;
    int32_t out;  // 0 for "not written"
  };
  const Case cases[] = {
      {255, 2, w(0xFFFFFFFF)}, {255, 1000, w(0xFFFFFFFF)}, {255, 0, w(0xFF1C1C1C)},
      {128, 2, w(0xFFF1F1F1)}, {128, 4, w(0xFFFFFFFF)},    {40, 4, w(0xFF929292)},
      {40, 10, w(0xFFFFFFFF)}, {20, 4, w(0xFF494949)},     {0, 4, 0},
      {0, 1000, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.c) + " gain " + std::to_string(k.maxGain));
    // Other channels and alpha must not matter.
    std::vector<int32_t> src(25);
    std::mt19937 rng(k.c);
    for (auto& p : src) p = static_cast<int32_t>((rng() & 0xFFFFFF00u) | k.c);
    auto dst = garbage(25, 9);
    const auto before = dst;
    ASSERT_TRUE(kesta::wordEnhance(src.data(), dst.data(), 5, 5, 1, k.maxGain));
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        const size_t i = static_cast<size_t>(y * 5 + x);
        const bool handled = x >= 1 && x <= 2 && y >= 1 && y <= 2;
        EXPECT_EQ(dst[i], handled && k.out != 0 ? k.out : before[i]) << x << "," << y;
      }
    }
  }
}

TEST(WordEnhance, RadiusZeroAndHugeRadiiWriteNothing) {
  const auto src = makePicture(kesta::test::Kind::kRandom, 13, 9, 3);
  // A negative radius is outside the contract (the frames refuse it); nothing is handled.
  for (int radius : {0, 4, 5, 1 << 30, INT_MAX, -1, INT_MIN}) {
    SCOPED_TRACE(radius);
    auto dst = garbage(src.size(), 5);
    const auto before = dst;
    ASSERT_TRUE(kesta::wordEnhance(src.data(), dst.data(), 13, 9, radius, 3));
    EXPECT_EQ(dst, before);
    ASSERT_TRUE(kesta::imageEnhance(src.data(), dst.data(), 13, radius == 0 ? 0 : 9, radius, 3));
    EXPECT_EQ(dst, before);
  }
  // A 9-row picture has rows 3 and 4 of positions at radius 3 and none at radius 4.
  auto dst = garbage(src.size(), 5);
  const auto before = dst;
  ASSERT_TRUE(kesta::imageEnhance(src.data(), dst.data(), 13, 9, 4, 3));
  EXPECT_EQ(dst, before);
  ASSERT_TRUE(kesta::imageEnhance(src.data(), dst.data(), 13, 9, 3, 3));
  EXPECT_NE(dst, before);
  for (size_t i = 0; i < dst.size(); ++i) {
    if (i / 13 < 3 || i / 13 > 4 || i % 13 < 3 || i % 13 > 8) {
      EXPECT_EQ(dst[i], before[i]) << i;
    }
  }
}

TEST(ImageEnhance, OneOddRedPixel) {
  struct Case {
    uint32_t red;
    int maxGain;
    int32_t out;
  };
  const Case cases[] = {
      {110, 2, w(0xFF7532C8)},  {110, 1000, w(0xFF7532C8)}, {110, 1, w(0xFF6E32C8)},
      {160, 2, w(0xFFD532C8)},  {160, 3, w(0xFFFF32C8)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.red) + " gain " + std::to_string(k.maxGain));
    std::vector<int32_t> src(16, w(0x806432C8));
    src[5] = static_cast<int32_t>(0x800032C8u | (k.red << 16));
    auto dst = garbage(16, 2);
    const auto before = dst;
    ASSERT_TRUE(kesta::imageEnhance(src.data(), dst.data(), 4, 4, 1, k.maxGain));
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(dst[i], i == 5 ? k.out : before[i]) << i;
  }
}

TEST(ImageEnhance, RadiusZeroCopiesOpaque) {
  const auto src = makePicture(kesta::test::Kind::kRandom, 6, 4, 8);
  auto dst = garbage(src.size(), 1);
  const auto before = dst;
  ASSERT_TRUE(kesta::imageEnhance(src.data(), dst.data(), 6, 4, 0, 1000));
  for (size_t i = 0; i < src.size(); ++i) {
    const bool handled = i % 6 < 5 && i / 6 < 3;
    EXPECT_EQ(dst[i], handled ? static_cast<int32_t>(static_cast<uint32_t>(src[i]) | 0xFF000000u)
                              : before[i])
        << i;
  }
}

TEST(EnhanceOutput, TruncatesTowardZeroThenClamps) {
  struct Case {
    double r;
    int32_t out;
  };
  const Case cases[] = {{146.666, 146}, {254.9999, 254}, {255.0, 255}, {255.5, 255},
                        {1e300, 255},   {3e9, 255},      {-0.9, 0},    {-1.0, 0},
                        {-3e9, 0},      {0.0, 0},        {-0.0, 0},    {0.99, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(kesta::enhance::toChannel(c.r), c.out) << c.r;
    EXPECT_EQ(kesta::ref::truncateAndClamp(c.r), c.out) << c.r;
  }
}

// ---------------------------------------------------------------------------------------------
// Differential: the library against the literal version.

std::vector<kesta::test::Size> enhanceSizes() {
  auto sizes = kesta::test::testSizes();
  sizes.push_back({40, 23});
  sizes.push_back({23, 40});
  return sizes;
}

// Radii 0..8 on every shape, with maxGains spread so that the literal version stays quick.
TEST(EnhanceDifferential, SharedKindsSmallRadii) {
  uint32_t seed = 1;
  for (const Method& m : kMethods) {
    for (auto kind : kesta::test::allKinds()) {
      for (auto size : enhanceSizes()) {
        SCOPED_TRACE(kesta::test::describe(kind, size.width, size.height));
        const auto src = makePicture(kind, size.width, size.height, seed++);
        for (int radius = 0; radius <= 8; ++radius) {
          if (2 * radius + 2 > size.width + 2 && 2 * radius + 2 > size.height + 2 && radius > 2) {
            continue;  // far smaller than the window: radius 2 and 3 already show it
          }
          // The literal version costs pixels × side² × passes: the big shapes at the larger
          // radii take turns over the kinds and maxGains.
          const int64_t cost = static_cast<int64_t>(src.size()) * (2 * radius + 1) *
                               (2 * radius + 1) * m.passes;
          if (cost > 4000000 && (radius + static_cast<int>(kind)) % 3 != 0) continue;
          int k = 0;
          for (int maxGain : kMaxGains) {
            ++k;
            if (cost > 300000 && (k + radius + static_cast<int>(kind)) % 7 != 0) continue;
            expectSame(m, src, size.width, size.height, radius, maxGain, seed);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

TEST(EnhanceDifferential, AdversarialScenes) {
  uint32_t seed = 100;
  const kesta::test::Size sizes[] = {{5, 5}, {4, 4}, {9, 7}, {17, 12}, {33, 21}, {48, 48}};
  for (const Method& m : kMethods) {
    for (Scene scene : kScenes) {
      for (auto size : sizes) {
        SCOPED_TRACE(std::string(enhanceSceneName(scene)) + " " + std::to_string(size.width) + "x" +
                     std::to_string(size.height));
        const auto src = makeEnhanceScene(scene, size.width, size.height, seed++);
        for (int radius : {0, 1, 2, 3, 5, 8}) {
          for (int maxGain : kMaxGains) {
            if (size.width * size.height > 1000 && radius > 3 && maxGain != 1 && maxGain != 10) {
              continue;
            }
            expectSame(m, src, size.width, size.height, radius, maxGain, seed);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// The extreme caps: every gain capped at INT_MIN (all outputs clamp to 0 or keep flat
// channels), or none capped at INT_MAX, on the pictures with the largest gains.
TEST(EnhanceDifferential, ExtremeMaxGains) {
  uint32_t seed = 200;
  for (const Method& m : kMethods) {
    for (Scene scene : {Scene::kLowLevels, Scene::kOneOdd, Scene::kBlackAreas}) {
      const auto src = makeEnhanceScene(scene, 23, 17, seed++);
      for (int radius : {1, 2, 4}) {
        for (int maxGain : {INT_MIN, INT_MIN + 1, -1000, INT_MAX - 1, INT_MAX}) {
          expectSame(m, src, 23, 17, radius, maxGain, seed);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Pictures large enough for the text's means to come from the table, at every radius that
// builds it here, on pictures whose window sums cover the table's range.
TEST(EnhanceDifferential, TextMeanTableOnLargePictures) {
  uint32_t seed = 250;
  const int width = 650;
  const int height = 640;
  const auto windows = [&](int radius) {
    return static_cast<int64_t>(width - 2 * radius - 2) * (height - 2 * radius - 2);
  };
  for (int radius = 1; kesta::enhance::textMeanTable(radius, windows(radius)); ++radius) {
    SCOPED_TRACE("radius " + std::to_string(radius));
    ASSERT_LE(radius, 8);
    const std::vector<int32_t> pictures[] = {
        makePicture(kesta::test::Kind::kRandom, width, height, seed++),
        makePicture(kesta::test::Kind::kGradient, width, height, seed++),
        makeEnhanceScene(Scene::kTextPage, width, height, seed++),
        makeEnhanceScene(Scene::kBlackAreas, width, height, seed++)};
    for (const auto& src : pictures) {
      for (int maxGain : {2, 1000}) {
        expectSame(kText, src, width, height, radius, maxGain, seed);
        if (HasFatalFailure()) return;
      }
    }
  }
#if KESTA_SSE2
  EXPECT_TRUE(kesta::enhance::textMeanTable(3, windows(3)));
#endif
}

TEST(EnhanceDifferential, LargerRadiiOnSmallPictures) {
  uint32_t seed = 300;
  const int radii[] = {9, 11, 15, 20, 30};
  for (const Method& m : kMethods) {
    for (int radius : radii) {
      const int side = 2 * radius + 1;
      const kesta::test::Size sizes[] = {{side + 1, side + 1}, {side + 4, side + 2},
                                         {side + 2, side + 7}, {side, side + 9}};
      for (auto size : sizes) {
        for (auto kind : {kesta::test::Kind::kRandom, kesta::test::Kind::kTwoLevels,
                          kesta::test::Kind::kGray}) {
          const auto src = makePicture(kind, size.width, size.height, seed++);
          expectSame(m, src, size.width, size.height, radius, kMaxGains[seed % 7], seed);
          if (HasFatalFailure()) return;
        }
        const auto scene = makeEnhanceScene(kScenes[seed % 6], size.width, size.height, seed);
        ++seed;
        expectSame(m, scene, size.width, size.height, radius, kMaxGains[seed % 7], seed);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Both sides of the window sizes where the window sums of squares stop fitting 31 bits (side
// 181 and 183) and where N·S2 stops being exact in double (side 609 and 611), with bright
// pictures that push S2 to its top.
TEST(EnhanceDifferential, WindowsBeyondExactDoubleSpread) {
  uint32_t seed = 500;
  for (const Method& m : kMethods) {
    for (int radius : {90, 91, 304, 305}) {
      const int side = 2 * radius + 1;
      std::mt19937 rng(seed);
      std::vector<int32_t> src(static_cast<size_t>(side + 3) * static_cast<size_t>(side + 2));
      for (auto& p : src) {
        const uint32_t v = 250u + rng() % 6;
        p = static_cast<int32_t>(0xFF000000u | (v << 16) | ((rng() & 1) ? v << 8 : 0u) | v);
      }
      expectSame(m, src, side + 3, side + 2, radius, 1000, seed++);
      // A uniform channel beside varying ones at this size: the exact zero test.
      for (auto& p : src) p = static_cast<int32_t>(static_cast<uint32_t>(p) | 0x00FF0000u);
      expectSame(m, src, side + 3, side + 2, radius, 4, seed++);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(EnhanceDifferential, LiteralPathForOversizedWindows) {
  uint32_t seed = 700;
  for (const Method& m : kMethods) {
    for (int radius : {0, 1, 3}) {
      const auto src = makePicture(kesta::test::Kind::kOpaque, 19, 14, seed++);
      const auto canvas = garbage(src.size(), seed);
      for (int maxGain : {1, 4}) {
        auto literal = canvas;
        auto fast = canvas;
        m.literal(src.data(), literal.data(), 19, 14, radius, maxGain);
        Policy policy;
        policy.columnSideLimit = 0;
        ASSERT_TRUE(runWith(m, src.data(), fast.data(), 19, 14, radius, maxGain, policy).done);
        ASSERT_EQ(fast, literal) << m.name << " radius " << radius;
      }
    }
  }
}

// With the margin widened by 2⁴⁴ the bracket fails on a large share of the pixels: the literal
// fallback then decides them, and the result must not move.
TEST(EnhanceCertificate, WidenedMarginRunsTheFallbackAndStillMatches) {
  uint32_t seed = 900;
  for (const Method& m : kMethods) {
    Policy policy;
    policy.widen = 0x1p44;
    int64_t fallbacks = 0;
    for (auto kind : {kesta::test::Kind::kOpaque, kesta::test::Kind::kGradient,
                      kesta::test::Kind::kNearGray}) {
      for (int radius : {1, 2, 4}) {
        for (int maxGain : {2, 4, 10, 1000}) {
          const int width = 41;
          const int height = 29;
          const auto src = makePicture(kind, width, height, seed++);
          const auto canvas = garbage(src.size(), seed);
          auto literal = canvas;
          auto fast = canvas;
          m.literal(src.data(), literal.data(), width, height, radius, maxGain);
          const Outcome run =
              runWith(m, src.data(), fast.data(), width, height, radius, maxGain, policy);
          ASSERT_TRUE(run.done);
          fallbacks += run.fallbacks;
          ASSERT_EQ(fast, literal) << m.name << " radius " << radius << " gain " << maxGain;
        }
      }
    }
    EXPECT_GT(fallbacks, 2000) << m.name;
  }
}

// Point 7: at a maxGain no window's gain falls below, every window is capped and no
// certificate is needed. With the margin widened by 2⁴⁴ the certificate fails nearly
// everywhere, so the fallbacks count whether it ran: never at or below the least gain, and on
// many pixels just above it. The outputs stay literal on both sides.
TEST(EnhanceCertificate, CappedCallsNeedNoCertificate) {
  uint32_t seed = 950;
  for (int radius : {1, 3, 7, 8}) {
    const double n = static_cast<double>((2 * radius + 1) * (2 * radius + 1));
    const auto src = makePicture(kesta::test::Kind::kOpaque, 2 * radius + 30, 2 * radius + 9,
                                 seed++);
    const int width = 2 * radius + 30;
    const int height = 2 * radius + 9;
    // The text's bound is reached exactly at radius 8: 150 / sqrt(65025 / 289) = 10.
    const int textCap = static_cast<int>(kesta::enhance::textLeastGain(n));
    // The image's, from the picture's own variances: the least of the three channels.
    double gv[3] = {0.0, 0.0, 0.0};
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0;
      for (int32_t p : src) sum += static_cast<double>((static_cast<uint32_t>(p) >> (16 - 8 * c)) & 0xFF);
      const double mean = sum / static_cast<double>(src.size());
      double q = 0.0;
      for (int32_t p : src) {
        const double d = static_cast<double>((static_cast<uint32_t>(p) >> (16 - 8 * c)) & 0xFF) - mean;
        q += d * d;
      }
      gv[c] = q / static_cast<double>(src.size());
    }
    const double least = std::min(gv[0], std::min(gv[1], gv[2]));
    const int imageCap = static_cast<int>(kesta::enhance::imageLeastGain(least));
    ASSERT_GE(imageCap, 2);
    for (const Method* m : {&kText, &kImage}) {
      const int cap = m == &kText ? textCap : imageCap;
      for (int maxGain : {cap, cap + 1}) {
        SCOPED_TRACE(std::string(m->name) + " radius " + std::to_string(radius) + " maxGain " +
                     std::to_string(maxGain));
        const auto canvas = garbage(src.size(), seed);
        auto literal = canvas;
        m->literal(src.data(), literal.data(), width, height, radius, maxGain);
        auto fast = canvas;
        Policy wide;
        wide.widen = 0x1p44;
        const Outcome run =
            runWith(*m, src.data(), fast.data(), width, height, radius, maxGain, wide);
        ASSERT_TRUE(run.done);
        EXPECT_EQ(fast, literal);
        if (maxGain == cap) {
          EXPECT_EQ(run.fallbacks, 0);
        } else {
          EXPECT_GT(run.fallbacks, 0);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The certificate, directly.

// Window sums, the literal sequential sum Q, and the bracket the engine derives from integers.
struct WindowCase {
  int64_t s = 0;
  int64_t s2 = 0;
  double q = 0.0;
};

WindowCase literalWindow(const std::vector<int32_t>& values, double m) {
  WindowCase c;
  for (int32_t v : values) {
    c.s += v;
    c.s2 += static_cast<int64_t>(v) * v;
  }
  double sum = 0.0;
  for (int32_t v : values) {
    const double d = static_cast<double>(v) - m;
    sum += d * d;
  }
  c.q = sum;
  return c;
}

std::vector<int32_t> windowValues(std::mt19937& rng, size_t n, int style) {
  std::vector<int32_t> v(n);
  const int32_t a = static_cast<int32_t>(rng() % 256);
  const int32_t b = static_cast<int32_t>(rng() % 256);
  for (auto& x : v) {
    switch (style) {
      case 0: x = static_cast<int32_t>(rng() % 256); break;            // noise
      case 1: x = (rng() % 4 == 0) ? a : b; break;                     // two levels
      case 2: x = a + static_cast<int32_t>(rng() % 2); break;          // nearly flat
      case 3: x = (rng() % 50 == 0) ? 255 : 0; break;                  // sparse bright
      default: x = 250 + static_cast<int32_t>(rng() % 6); break;       // bright, small spread
    }
  }
  if (style == 2 && a == 255) v[0] = 254;
  return v;
}

// The bracket of Q around Â (point 4): Â·(1 ∓ 2(N + 8)u).
void qBracket(double aHat, double n, double* lo, double* hi) {
  const double e = 2.0 * (n + 8.0) * kesta::enhance::kUnit;
  *lo = aHat * (1.0 - e);
  *hi = aHat * (1.0 + e);
}

// The ends of the gain bracket (point 5) before the cap, as the rows form them from Â and
// cLow = fl(C·(1 − η)), cHigh = fl(C·(1 + η)).
void gainBracket(double cLow, double cHigh, double aHat, double* gLo, double* gHi) {
  const double rho = kesta::enhance::reciprocalRoot(aHat);
  *gLo = rho * cLow;
  *gHi = rho * cHigh;
}

TEST(EnhanceCertificate, LiteralSumLiesInsideTheBracket) {
  std::mt19937 rng(12345);
  const double u = 0x1p-53;
  for (int radius = 1; radius <= 60; ++radius) {
    const int64_t side = 2 * radius + 1;
    const size_t n = static_cast<size_t>(side * side);
    const double nd = static_cast<double>(n);
    const double invN = 1.0 / nd;
    const bool exact = static_cast<int64_t>(n) <= kesta::enhance::kExactSpreadCount;
    for (int trial = 0; trial < 12; ++trial) {
      const auto values = windowValues(rng, n, trial % 5);
      int64_t s = 0;
      for (int32_t v : values) s += v;
      const double sd = static_cast<double>(s);
      for (int flavour = 0; flavour < 2; ++flavour) {
        const bool text = flavour == 0;
        const double m = text ? sd / nd / nd : sd / nd;
        const WindowCase c = literalWindow(values, m);
        if (c.q == 0.0) continue;  // the zero tests decide these windows
        const double t1 = kesta::enhance::spreadT1(sd, static_cast<double>(c.s2), nd, invN, exact);
        const double a = text ? kesta::enhance::textMoments(sd, t1, nd).spread
                              : kesta::enhance::imageMoments(sd, t1, nd).spread;
        double lo = 0.0;
        double hi = 0.0;
        qBracket(a, nd, &lo, &hi);
        ASSERT_LE(lo, c.q) << "radius " << radius << " trial " << trial << " text " << text;
        ASSERT_GE(hi, c.q) << "radius " << radius << " trial " << trial << " text " << text;
        // Narrow enough to decide nearly every pixel: a few times the proven width.
        ASSERT_LE(hi - lo, 5.0 * (nd + 8.0) * u * c.q);

        // The gain bracket that the engine forms from Â holds the literal gain.
        const double gv = 1234.5678;
        const double literalGain =
            text ? 150.0 / std::sqrt(c.q / nd / nd) : gv / std::sqrt(c.q / nd);
        const double scale = text ? 150.0 * nd : gv * std::sqrt(nd);
        const double eta = kesta::enhance::gainMargin(nd);
        double gLo = 0.0;
        double gHi = 0.0;
        gainBracket(scale * (1.0 - eta), scale * (1.0 + eta), a, &gLo, &gHi);
        ASSERT_LE(gLo, literalGain) << "radius " << radius;
        ASSERT_GE(gHi, literalGain) << "radius " << radius;
      }
    }
  }
}

// The zero test and D/N of the windows beyond exact double range, against exact integers.
TEST(EnhanceCertificate, LargeWindowSpreadFromIntegers) {
#ifdef __SIZEOF_INT128__
  std::mt19937_64 rng(77);
  const int64_t counts[] = {372183, 1000001, 11902500, 12000000, 46339LL * 46339LL,
                            2147395600, 2147483647};
  for (int64_t n : counts) {
    const double invN = 1.0 / static_cast<double>(n);
    for (int trial = 0; trial < 2000; ++trial) {
      // The sums of n values in 0..255, laid down as runs of one level.
      int64_t s = 0;
      int64_t s2 = 0;
      auto run = [&](int64_t level, int64_t k) {
        s += k * level;
        s2 += k * level * level;
      };
      const int64_t c = static_cast<int64_t>(rng() % 256);
      const int64_t next = c < 255 ? c + 1 : c - 1;
      switch (trial % 4) {
        case 0:  // uniform
          run(c, n);
          break;
        case 1: {  // all but three values equal: the smallest spreads
          run(c, n - 3);
          for (int k = 0; k < 3; ++k) run(static_cast<int64_t>(rng() % 256), 1);
          break;
        }
        default: {  // runs of random length: two neighbouring levels, or any levels
          int64_t left = n;
          while (left > 0) {
            const int64_t level = trial % 4 == 2 ? ((rng() & 1) ? c : next)
                                                 : static_cast<int64_t>(rng() % 256);
            const int64_t k = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(left));
            run(level, k);
            left -= k;
          }
          break;
        }
      }
      const __int128 d = static_cast<__int128>(n) * s2 - static_cast<__int128>(s) * s;
      ASSERT_GE(d, 0);
      const double t1 = kesta::enhance::largeSpread(s, s2, n, invN);
      if (d == 0) {
        ASSERT_EQ(t1, 0.0) << n;
        continue;
      }
      ASSERT_GT(t1, 0.0);
      // D/N in long double: 64 or 113 bits where __int128 exists, far finer than the bound.
      const long double exactT1 = static_cast<long double>(d) / static_cast<long double>(n);
      const long double rel = std::fabs((static_cast<long double>(t1) - exactT1) / exactT1);
      ASSERT_LE(rel, 4.2L * 0x1p-53L) << "n " << n << " s " << s << " s2 " << s2;
    }
  }
#else
  GTEST_SKIP() << "needs 128-bit integers for the exact products";
#endif
}

// ---------------------------------------------------------------------------------------------
// The margin, tried the other way: pictures built so that the literal r is an integer exactly,
// with the gain below its cap. The single-precision root puts the engine's gain a few 2⁻²⁵
// to one side of the true one; each picture takes d = p − m of the sign that then puts r on
// the wrong side of the integer. With no margin (widen 0) the engine truncates to the integer
// below and the picture must fail; with the shipped margin the bracket straddles the integer,
// the fallback decides, and it must pass.
//
// Text, 5×5 at radius 1, window (0..2, 0..2) around (1, 1): its nine values sum to 81k, so
// m = (S/9)/9 = k exactly; Σ(v − k)² = 81t², so vv = t² and the gain is 150/t; the centre
// p = k + d, so r = k + (150/t)·d, an integer. Image, 4×4 at radius 1 (position (1, 1) only),
// red channel (green 0x32, blue 0x64 flat): the window sums to 9m, Σ(v − m)² = 9s², so
// LV = s²; the whole picture's GV = g·s, so the gain is g and r = m + g·d.
struct MarginCase {
  const Method* method;
  int m;      // the window's mean as the method computes it, exactly
  int gain;   // the literal gain, exactly: below kMarginMaxGain
  int d;      // p − m
  int r;      // the literal output, m + gain·d
  std::vector<uint32_t> levels;  // text: gray levels of 5×5; image: red of 4×4
};

constexpr int kMarginMaxGain = 1000;

const MarginCase kMarginCases[] = {
    {&kText, 16, 3, -5, 1, {54, 114, 151, 19, 234, 247, 11, 187, 88, 65, 222, 86, 224,
                            251, 25, 113, 79, 34, 193, 153, 222, 222, 213, 150, 125}},
    {&kText, 8, 5, 18, 98, {65, 63, 9, 150, 30, 61, 26, 25, 216, 136, 115, 231, 53,
                            120, 186, 51, 251, 122, 12, 96, 7, 138, 85, 59, 147}},
    {&kText, 7, 5, 3, 22, {77, 42, 1, 80, 227, 72, 10, 8, 157, 23, 245, 79, 33,
                           13, 18, 251, 166, 236, 8, 160, 241, 248, 220, 128, 178}},
    {&kText, 16, 3, -1, 13, {19, 219, 158, 62, 34, 154, 15, 104, 106, 5, 168, 235, 224,
                             37, 30, 85, 183, 165, 72, 6, 64, 103, 9, 232, 14}},
    {&kImage, 156, 81, -1, 75, {141, 194, 209, 205, 180, 155, 176, 95, 186, 122, 41, 248, 114,
                                72, 15, 167}},
    {&kImage, 149, 71, -2, 7, {92, 11, 163, 230, 70, 147, 177, 56, 255, 226, 200, 73, 113, 121,
                               254, 116}},
    {&kImage, 146, 45, -2, 56, {170, 53, 121, 89, 110, 144, 138, 92, 142, 255, 181, 111, 144,
                                125, 201, 196}},
    {&kImage, 138, 70, -1, 68, {162, 196, 105, 78, 72, 137, 149, 197, 164, 133, 124, 148, 50,
                                235, 109, 189}},
    {&kImage, 146, 46, -3, 8, {163, 144, 246, 100, 152, 143, 89, 66, 133, 100, 144, 143, 121,
                               190, 177, 201}},
};

TEST(EnhanceMargin, PicturesOnAnIntegerNeedTheMargin) {
  for (const MarginCase& c : kMarginCases) {
    const bool text = c.method == &kText;
    const int side = text ? 5 : 4;
    SCOPED_TRACE(std::string(c.method->name) + " r " + std::to_string(c.r));
    std::vector<int32_t> src;
    for (uint32_t v : c.levels) {
      src.push_back(text ? word(255, v, v, v) : word(255, v, 0x32, 0x64));
    }
    ASSERT_EQ(src.size(), static_cast<size_t>(side * side));
    // The construction: the centre is m + d, the gain below the cap, r inside 0..255.
    const uint32_t centre = c.levels[static_cast<size_t>(side + 1)];
    ASSERT_EQ(static_cast<int>(centre), c.m + c.d);
    ASSERT_LT(c.gain, kMarginMaxGain);
    ASSERT_EQ(c.r, c.m + c.gain * c.d);
    const auto canvas = garbage(src.size(), 3);
    auto literal = canvas;
    c.method->literal(src.data(), literal.data(), side, side, 1, kMarginMaxGain);
    const int32_t expected = text ? word(255, static_cast<uint32_t>(c.r), static_cast<uint32_t>(c.r),
                                         static_cast<uint32_t>(c.r))
                                  : word(255, static_cast<uint32_t>(c.r), 0x32, 0x64);
    ASSERT_EQ(literal[static_cast<size_t>(side + 1)], expected);

    auto shipped = canvas;
    const Outcome shippedRun =
        runWith(*c.method, src.data(), shipped.data(), side, side, 1, kMarginMaxGain, Policy());
    ASSERT_TRUE(shippedRun.done);
    EXPECT_EQ(shipped, literal);
    EXPECT_GE(shippedRun.fallbacks, 1);

    auto bare = canvas;
    Policy none;
    none.widen = 0.0;
    const Outcome bareRun =
        runWith(*c.method, src.data(), bare.data(), side, side, 1, kMarginMaxGain, none);
    ASSERT_TRUE(bareRun.done);
    EXPECT_EQ(bareRun.fallbacks, 0);
    EXPECT_EQ(bare[static_cast<size_t>(side + 1)], expected - (text ? 0x010101 : 0x010000))
        << "no margin: the truncation falls to the integer below";
  }
}

// ---------------------------------------------------------------------------------------------
// Row kernels: the rows the drivers run, every variant against its plain row on rows longer
// than tests/test_rows.cpp walks, then the whole filter with each variant against the literal
// code, and the drivers' use of the rows they are given.

using kesta::enhance::RowSums;
using kesta::enhance::Rows;
using kesta::enhance::Squares;
using kesta::enhance::Statistic;
using kesta::test::PageEndBuffer;

template <typename Fn, size_t N>
std::vector<kesta::RowVariant<Fn>> runnable(const kesta::RowVariant<Fn> (&table)[N]) {
  std::vector<kesta::RowVariant<Fn>> rows;
  for (const auto& v : table) {
    if (v.runsHere()) rows.push_back(v);
  }
  return rows;
}

// The rows the drivers run by default: chosenRow of each table, which must be the row CMake
// expects of this build (tests/test_rows.cpp walks the tables themselves at widths 1..70).
TEST(EnhanceRows, TheDriversRunTheRowsThisBuildExpects) {
  const Rows rows = Policy().rows;
  EXPECT_EQ(rows.slide.name, kesta::test::expectedRow("slide"));
  EXPECT_EQ(rows.prefix.name, kesta::test::expectedRow("prefix"));
  EXPECT_EQ(rows.certify.name, kesta::test::expectedRow("certify"));
  EXPECT_EQ(rows.capped.name, kesta::test::expectedRow("capped"));
  EXPECT_EQ(rows.squares.name, kesta::test::expectedRow("squares"));
}

// Rows longer than the generic walk's 70: both sides of the blocked rows' blocks of 256
// windows, and a photo-sized picture for the sums of squares.
TEST(EnhanceRows, LongRowsMatchThePlainRows) {
  for (size_t n : {255, 256, 257, 259, 511, 513, 1030}) {
    for (uint32_t seed = 0; seed < 12; ++seed) {
      SCOPED_TRACE("n " + std::to_string(n) + " seed " + std::to_string(seed));
      for (const auto& r : runnable(kesta::enhance::kCertifyRows)) {
        SCOPED_TRACE(r.name);
        kesta::test::checkCertifyRow(r.row, kesta::enhance::CertifyRow_C, n, seed);
        if (HasFatalFailure()) return;
      }
      for (const auto& r : runnable(kesta::enhance::kCappedRows)) {
        SCOPED_TRACE(r.name);
        kesta::test::checkCappedRow(r.row, kesta::enhance::CappedRow_C, n, seed);
        if (HasFatalFailure()) return;
      }
      for (const auto& r : runnable(kesta::enhance::kSlideDownRows)) {
        SCOPED_TRACE(r.name);
        kesta::test::checkSlideDownRow(r.row, kesta::enhance::SlideDownRow_C, n, seed);
        if (HasFatalFailure()) return;
      }
      for (const auto& r : runnable(kesta::enhance::kPrefixSumsRows)) {
        SCOPED_TRACE(r.name);
        kesta::test::checkPrefixSumsRow(r.row, kesta::enhance::PrefixSumsRow_C, n, seed);
        if (HasFatalFailure()) return;
      }
    }
  }
  for (const auto& r : runnable(kesta::enhance::kPictureSquaresRows)) {
    SCOPED_TRACE(r.name);
    kesta::test::checkPictureSquares(r.row, kesta::enhance::PictureSquares_C, 100003, 5);
  }
}

// The whole filter with each variant of each table in place of the chosen one, against the
// literal code: on sizes whose rows end on every remainder of four, from page-end sources.
TEST(EnhanceRows, EveryVariantInTheWholeFilterMatchesTheLiteralCode) {
  std::vector<Rows> sets;
  const Rows chosen = Policy().rows;
  for (const auto& v : runnable(kesta::enhance::kSlideDownRows)) {
    sets.push_back(chosen);
    sets.back().slide = v;
  }
  for (const auto& v : runnable(kesta::enhance::kPrefixSumsRows)) {
    sets.push_back(chosen);
    sets.back().prefix = v;
  }
  for (const auto& v : runnable(kesta::enhance::kCertifyRows)) {
    sets.push_back(chosen);
    sets.back().certify = v;
  }
  for (const auto& v : runnable(kesta::enhance::kCappedRows)) {
    sets.push_back(chosen);
    sets.back().capped = v;
  }
  for (const auto& v : runnable(kesta::enhance::kPictureSquaresRows)) {
    sets.push_back(chosen);
    sets.back().squares = v;
  }
  uint32_t seed = 1300;
  const kesta::test::Size sizes[] = {{13, 9}, {14, 11}, {15, 8}, {16, 10}, {37, 23}, {70, 12}};
  for (const Rows& rows : sets) {
    Policy policy;
    policy.rows = rows;
    const std::string names = std::string(rows.slide.name) + "/" + rows.prefix.name + "/" +
                              rows.certify.name + "/" + rows.capped.name + "/" + rows.squares.name;
    for (const Method& m : kMethods) {
      for (auto size : sizes) {
        const std::vector<int32_t> pictures[] = {
            makePicture(kesta::test::Kind::kRandom, size.width, size.height, seed++),
            makeEnhanceScene(Scene::kTextPage, size.width, size.height, seed++),
            makeEnhanceScene(Scene::kBlackAreas, size.width, size.height, seed++)};
        for (const auto& picture : pictures) {
          const PageEndBuffer<int32_t> src(picture);
          for (int radius : {1, 2, 3}) {
            for (int maxGain : {1, 4, 1000}) {
              SCOPED_TRACE(names + " " + m.name + " " + std::to_string(size.width) + "x" +
                           std::to_string(size.height) + " radius " + std::to_string(radius) +
                           " maxGain " + std::to_string(maxGain));
              const auto canvas = garbage(picture.size(), seed);
              auto literal = canvas;
              m.literal(picture.data(), literal.data(), size.width, size.height, radius, maxGain);
              PageEndBuffer<int32_t> fast(canvas);
              ASSERT_TRUE(runWith(m, src.vector().data(), fast.data(), size.width, size.height,
                                  radius, maxGain, policy)
                              .done);
              ASSERT_EQ(fast.vector(), literal);
            }
          }
        }
      }
    }
  }
}

// The drivers run the rows their policy names, not rows of their own choosing: rows that
// count their calls and pass them on, and a certificate that decides nothing, so that every
// window goes to the fallback.
struct Calls {
  static inline int slide = 0, prefix = 0, certify = 0, capped = 0, squares = 0;
};

void countedSlide(const int32_t* in, const int32_t* out, size_t width, unsigned shift,
                  Squares squares, uint32_t* col, uint32_t* col2) {
  ++Calls::slide;
  kesta::enhance::SlideDownRow_C(in, out, width, shift, squares, col, col2);
}
void countedPrefix(const uint32_t* col, size_t n, uint32_t* prefix) {
  ++Calls::prefix;
  kesta::enhance::PrefixSumsRow_C(col, n, prefix);
}
int32_t undecidedCertify(Statistic stat, const RowSums& sums, const int32_t* line, unsigned shift,
                         size_t count, const kesta::enhance::RowConstants& k, int32_t* lo,
                         int32_t* hi, int32_t* target) {
  ++Calls::certify;
  kesta::enhance::CertifyRow_C(stat, sums, line, shift, count, k, lo, hi, target);
  for (size_t i = 0; i < count; ++i) hi[i] = lo[i] + 1;
  return 1;
}
void countedCapped(Statistic stat, const RowSums& sums, const int32_t* line, unsigned shift,
                   size_t count, double n, double maxGain, int32_t* out) {
  ++Calls::capped;
  kesta::enhance::CappedRow_C(stat, sums, line, shift, count, n, maxGain, out);
}
void countedSquares(const int32_t* src, size_t total, const double mean[3], double q[3]) {
  ++Calls::squares;
  kesta::enhance::PictureSquares_C(src, total, mean, q);
}

TEST(EnhanceRows, DriversRunThePolicysRows) {
  // The counts are those of one band over the picture (and the counters are plain ints):
  // one thread, whatever KESTA_THREADS the suite runs with.
  const char* const threads = std::getenv("KESTA_THREADS");
  const std::string saved = threads != nullptr ? threads : "";
  setenv("KESTA_THREADS", "1", 1);
  struct Restore {
    bool had;
    std::string value;
    ~Restore() {
      if (had) {
        setenv("KESTA_THREADS", value.c_str(), 1);
      } else {
        unsetenv("KESTA_THREADS");
      }
    }
  } restore{threads != nullptr, saved};
  Policy policy;
  policy.rows = {{"counted", countedSlide},
                 {"counted", countedPrefix},
                 {"undecided", undecidedCertify},
                 {"counted", countedCapped},
                 {"counted", countedSquares}};
  const int width = 23;
  const int height = 17;
  const int radius = 2;
  const int64_t rows = height - 2 * radius - 1;  // y from radius while < height − radius − 1
  const int64_t positions = rows * (width - 2 * radius - 1);
  const auto src = makePicture(kesta::test::Kind::kRandom, width, height, 5);
  for (const Method& m : kMethods) {
    const int channels = &m == &kText ? 1 : 3;
    for (int maxGain : {1000, 1}) {  // certified, then capped everywhere
      SCOPED_TRACE(std::string(m.name) + " maxGain " + std::to_string(maxGain));
      Calls::slide = Calls::prefix = Calls::certify = Calls::capped = Calls::squares = 0;
      const auto canvas = garbage(src.size(), 9);
      auto literal = canvas;
      m.literal(src.data(), literal.data(), width, height, radius, maxGain);
      auto fast = canvas;
      const Outcome run = runWith(m, src.data(), fast.data(), width, height, radius, maxGain,
                                  policy);
      ASSERT_TRUE(run.done);
      EXPECT_EQ(fast, literal);
      EXPECT_EQ(Calls::slide, channels * (rows - 1));
      const bool certified = maxGain == 1000;
      // Prefix sums of the sums and (but for the capped text) of the squares.
      EXPECT_EQ(Calls::prefix, channels * rows * (certified || channels == 3 ? 2 : 1));
      EXPECT_EQ(Calls::certify, certified ? channels * rows : 0);
      EXPECT_EQ(Calls::capped, certified ? 0 : channels * rows);
      EXPECT_EQ(Calls::squares, channels == 3 ? 1 : 0);
      // Every window undecided: every position (channel) recomputed literally.
      EXPECT_EQ(run.fallbacks, certified ? channels * positions : 0);
    }
  }
}

// Bands of rows, each with window sums and a fallback count of its own, give the whole
// picture's pixels and fallbacks together: cut anywhere, also through the border rows and
// into empty bands, with the margin widened so that the fallback runs.
TEST(EnhanceBands, BandsTogetherAreTheWholePicture) {
  const int width = 37;
  const int height = 29;
  const auto src = makePicture(kesta::test::Kind::kRandom, width, height, 41);
  Policy wide;
  wide.widen = 0x1p44;
  const std::vector<std::vector<int64_t>> cuts = {
      {0, 29}, {0, 1, 29}, {0, 3, 4, 17, 29}, {-5, 10, 10, 11, 40}, {0, 2, 5, 8, 13, 21, 29}};
  for (int radius : {1, 2, 5}) {
    for (int maxGain : {1, 4, 1000}) {
      SCOPED_TRACE("radius " + std::to_string(radius) + " maxGain " + std::to_string(maxGain));
      const auto canvas = garbage(src.size(), 17);
      auto whole = canvas;
      const Outcome text =
          kesta::enhance::wordEnhanceWith(src.data(), whole.data(), width, height, radius,
                                          maxGain, wide);
      auto wholeImage = canvas;
      const Outcome image =
          kesta::enhance::imageEnhanceWith(src.data(), wholeImage.data(), width, height, radius,
                                           maxGain, wide);
      double gv[3];
      kesta::enhance::pictureVariances(src.data(), width, height, wide.rows.squares.row, gv);
      for (const auto& cut : cuts) {
        auto banded = canvas;
        auto bandedImage = canvas;
        int64_t textFallbacks = 0;
        int64_t imageFallbacks = 0;
        for (size_t b = 0; b + 1 < cut.size(); ++b) {
          const kesta::enhance::Band band{cut[b], cut[b + 1]};
          const Outcome t = kesta::enhance::wordEnhanceBand(src.data(), banded.data(), width,
                                                            height, radius, maxGain, band, wide);
          const Outcome i = kesta::enhance::imageEnhanceBand(
              src.data(), bandedImage.data(), width, height, radius, maxGain, gv, band, wide);
          ASSERT_TRUE(t.done && i.done);
          textFallbacks += t.fallbacks;
          imageFallbacks += i.fallbacks;
        }
        EXPECT_EQ(banded, whole);
        EXPECT_EQ(bandedImage, wholeImage);
        EXPECT_EQ(textFallbacks, text.fallbacks);
        EXPECT_EQ(imageFallbacks, image.fallbacks);
      }
      if (maxGain == 1000) {
        EXPECT_GT(text.fallbacks, 0);
        EXPECT_GT(image.fallbacks, 0);
      }
    }
  }
}

}  // namespace
