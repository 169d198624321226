/*
 * Checks the gray, single, ink and negative filters against the literal versions in kesta::ref,
 * against hand-picked words and, for gray and ink, against all 2^24 colours. The filters that work
 * in place run from one table over the shared picture kinds and sizes; gray is tested apart
 * because it also takes a separate output. The ink rows are then driven directly through kInkRows,
 * without convertInk, using a table of words close to the black/white decision. Because these
 * functions overwrite their input, each test copies the picture before the first call that changes
 * it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filters/point.h"
#include "filters/ink_rows.h"
#include "pixel/pixel.h"
#include "tests/reference/reference.h"
#include "tests/support/page_end.h"
#include "tests/support/pictures.h"

namespace {

using kesta::test::allKinds;
using kesta::test::describe;
using kesta::test::makePicture;
using kesta::test::testSizes;

// Hex literals with the top bit set are unsigned, and putting them into an int32_t inside braces
// would be a narrowing error; the cast avoids that.
constexpr int32_t w(uint32_t v) { return static_cast<int32_t>(v); }

template <typename T>
using PageEnd = kesta::test::PageEndBuffer<T>;

using InPlace = void (*)(int32_t*, int, int);

// Pairs a filter with its yardstick under one signature, so adding a row to kInPlace is enough to
// run it over every kind and size.
struct InPlaceFilter {
  const char* name;
  InPlace fast;
  InPlace literal;
};

const InPlaceFilter kInPlace[] = {
    {"single", kesta::convertSingle, kesta::ref::convertSingle},
    {"ink", kesta::convertInk, kesta::ref::convertInk},
    {"negative", kesta::convertNegative, kesta::ref::convertNegative},
};

TEST(PointFilters, InPlaceFiltersMatchTheLiteralVersion) {
  for (const InPlaceFilter& f : kInPlace) {
    for (auto kind : allKinds()) {
      for (auto size : testSizes()) {
        SCOPED_TRACE(std::string(f.name) + " " + describe(kind, size.width, size.height));
        // The fast buffer must be copied from this picture before either filter runs, since the
        // literal one overwrites it with the expected result.
        auto literal = makePicture(kind, size.width, size.height, 7);
        // The picture ends a page: a filter that touches the element past it faults.
        PageEnd<int32_t> fast(literal);
        f.fast(fast.data(), size.width, size.height);
        f.literal(literal.data(), size.width, size.height);
        ASSERT_EQ(fast.vector(), literal);
      }
    }
  }
}

TEST(PointFilters, GrayMatchesTheLiteralVersionApartAndInPlace) {
  for (auto kind : allKinds()) {
    for (auto size : testSizes()) {
      SCOPED_TRACE(describe(kind, size.width, size.height));
      const auto in = makePicture(kind, size.width, size.height, 11);
      std::vector<int32_t> literal(in.size());
      kesta::ref::convertGray(in.data(), literal.data(), size.width, size.height);
      // Input and outputs end pages; the output apart starts as garbage.
      PageEnd<int32_t> source(in);
      PageEnd<int32_t> apart(kesta::test::garbage(in.size(), 3));
      kesta::convertGray(source.data(), apart.data(), size.width, size.height);
      ASSERT_EQ(apart.vector(), literal);
      // The in-place call comes last because it destroys the source that the call before it reads.
      // The expected words were computed from the untouched copy, so both calls are held to the
      // same result.
      kesta::convertGray(source.data(), source.data(), size.width, size.height);
      ASSERT_EQ(source.vector(), literal);
    }
  }
}

TEST(PointFilters, KnownPixels) {
  struct Case {
    const char* filter;
    int32_t in, out;
  };
  // The pairs straddle each threshold. Single turns white once r + g + b reaches 381: 7E7F7F sums
  // to 380 and is black, FF7E00 sums to 381 and is white. Ink weighs the channels: green 0xB2
  // gives 178 * 23436 = 4171608, above 127 << 15 = 4161536, while 0xB1 gives 4148172, below it.
  // Both set alpha to 255; gray and negative keep it.
  const Case cases[] = {
      {"gray", w(0xFFFFFFFF), w(0xFFFFFFFF)},   {"gray", w(0xFF000000), w(0xFF000000)},
      {"gray", w(0xFF808080), w(0xFF7F7F7F)},   {"gray", w(0xFF7F7F7F), w(0xFF7F7F7F)},
      {"gray", w(0x80FF0000), w(0x804C4C4C)},   {"gray", w(0x00FFFFFF), w(0x00FFFFFF)},
      {"gray", w(0xFFC86432), w(0xFF7C7C7C)},
      {"single", w(0xFF7F7F7F), w(0xFFFFFFFF)}, {"single", w(0xFF7E7F7F), w(0xFF000000)},
      {"single", w(0xFFFF7D00), w(0xFF000000)}, {"single", w(0xFFFF7E00), w(0xFFFFFFFF)},
      {"single", w(0xFF00FF00), w(0xFF000000)}, {"single", w(0xFFFF0000), w(0xFF000000)},
      {"single", w(0xFFFFFF00), w(0xFFFFFFFF)}, {"single", w(0xFFFF00FF), w(0xFFFFFFFF)},
      {"single", w(0x00FFFFFF), w(0xFFFFFFFF)}, {"single", w(0x00000000), w(0xFF000000)},
      {"ink", w(0xFF7F7F7F), w(0xFFFFFFFF)},    {"ink", w(0xFF7E7E7E), w(0xFF000000)},
      {"ink", w(0xFF00B200), w(0xFFFFFFFF)},    {"ink", w(0xFF00B100), w(0xFF000000)},
      {"ink", w(0xFF00FF00), w(0xFFFFFFFF)},    {"ink", w(0xFFFF00FF), w(0xFF000000)},
      {"ink", w(0xFFFF0000), w(0xFF000000)},    {"ink", w(0xFF0000FF), w(0xFF000000)},
      {"ink", w(0x00FFFFFF), w(0xFFFFFFFF)},    {"ink", w(0x00000000), w(0xFF000000)},
      {"negative", w(0xFF123456), w(0xFFEDCBA9)}, {"negative", w(0x00000000), w(0x00FFFFFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filter << " " << std::hex << c.in);
    int32_t p = c.in;
    const std::string f = c.filter;
    if (f == "gray") kesta::convertGray(&p, &p, 1, 1);
    if (f == "single") kesta::convertSingle(&p, 1, 1);
    if (f == "ink") kesta::convertInk(&p, 1, 1);
    if (f == "negative") kesta::convertNegative(&p, 1, 1);
    EXPECT_EQ(p, c.out);
  }
}

// The ink weights 6966 + 23436 + 2366 add up to 32768, so an equal-channel word weighs v << 15 and
// meets 127 << 15 exactly at v = 127. Single's sum 3v reaches 381 at the same v, so both switch
// between 126 and 127.
TEST(PointFilters, EqualChannelsMakeSingleAndInkAgree) {
  std::vector<int32_t> a(256);
  for (int v = 0; v < 256; ++v) a[static_cast<size_t>(v)] = kesta::test::word(255, v, v, v);
  auto b = a;
  kesta::convertSingle(a.data(), 256, 1);
  kesta::convertInk(b.data(), 256, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[126], w(0xFF000000));
  EXPECT_EQ(a[127], w(0xFFFFFFFF));
}

// Inverting the colour bits is its own inverse (0x12 to 0xED and back) as long as alpha is left
// alone.
TEST(PointFilters, NegativeTwiceRestores) {
  auto p = makePicture(kesta::test::Kind::kRandom, 33, 9, 5);
  const auto before = p;
  kesta::convertNegative(p.data(), 33, 9);
  kesta::convertNegative(p.data(), 33, 9);
  EXPECT_EQ(p, before);
}

TEST(PointFilters, GrayOfEveryColourIsTheDoubleGrayValue) {
  // All 16.7 million colours, alpha varying, in one picture: the shortcut the fast kernel takes
  // wherever 30r + 59g + 11b is not a multiple of 100 is checked against the double sum.
  const int width = 4096, height = 4096;
  std::vector<int32_t> in(static_cast<size_t>(width) * height);
  // The index is the colour itself and stays below 2^24, so the alpha put in the top byte cannot
  // disturb it. As 37 is odd, alpha runs through all 256 values along each row of blues.
  for (uint32_t c = 0; c < in.size(); ++c) in[c] = static_cast<int32_t>(((c * 37u) << 24) | c);
  std::vector<int32_t> out(in.size());
  kesta::convertGray(in.data(), out.data(), width, height);
  size_t wrong = 0;
  for (uint32_t c = 0; c < in.size(); ++c) {
    const int32_t v =
        kesta::ref::grayValue(static_cast<int32_t>(c >> 16), static_cast<int32_t>((c >> 8) & 255),
                              static_cast<int32_t>(c & 255));
    const int32_t expect = static_cast<int32_t>((static_cast<uint32_t>(in[c]) & 0xFF000000u) |
                                                static_cast<uint32_t>(v) * 0x010101u);
    // The counter moves only on a mismatch: the first five colours are named, the rest just
    // counted.
    if (out[c] != expect && wrong++ < 5) ADD_FAILURE() << std::hex << "colour " << c;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(PointFilters, GrayRepeatsAndEqualChannels) {
  // Runs of one colour, groups that repeat with another alpha, equal-channel grays (multiples
  // of 100, some of which the double sum truncates one lower) and mixes of them, unaligned.
  std::vector<int32_t> in;
  for (int v = 0; v < 256; ++v) {
    // Nine copies, one more than eight, make each run start one place later in a group of four or
    // eight than the run before.
    for (int k = 0; k < 9; ++k)
      in.push_back(kesta::test::word(static_cast<uint32_t>(k * 31), v, v, v));
  }
  for (int k = 0; k < 40; ++k) in.push_back(k % 3 ? w(0xFF808080) : w(0x7F808080));
  for (int k = 0; k < 40; ++k) in.push_back(k % 5 ? w(0xFFFFFFFF) : w(0xFF010101));
  // Four words of 128, then four of 127: different inputs that both give gray 127.
  for (int k = 0; k < 40; ++k) in.push_back(k % 8 < 4 ? w(0xFF808080) : w(0xFF7F7F7F));
  // Dropping one or three leading words shifts every run against groups counted from index 0, so
  // runs that filled a group now straddle two.
  for (size_t start : {0u, 1u, 3u}) {
    const std::vector<int32_t> part(in.begin() + static_cast<std::ptrdiff_t>(start), in.end());
    const int n = static_cast<int>(part.size());
    std::vector<int32_t> literal(part.size()), fast(part.size());
    kesta::ref::convertGray(part.data(), literal.data(), n, 1);
    kesta::convertGray(part.data(), fast.data(), n, 1);
    ASSERT_EQ(fast, literal) << start;
  }
}

// Words on both sides of every decision the rows make: each channel at 0 and 255 in all sixteen
// combinations, and colours whose weighted sum lies within 256 of the threshold 127 << 15 (the
// NEON row compares H + (L >> 8) with 16256, see InkRow_NEON).
std::vector<int32_t> inkAdversarial() {
  std::vector<int32_t> words;
  for (uint32_t m = 0; m < 16; ++m) {
    words.push_back(kesta::test::word(m & 1 ? 255 : 0, m & 2 ? 255 : 0, m & 4 ? 255 : 0,
                                      m & 8 ? 255 : 0));
  }
  const int32_t threshold = 127 << 15;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        // The distance from the threshold, zero for (127, 127, 127). The largest sum, 255 * 32768,
        // fits in 32 bits.
        const int32_t d = 6966 * r + 23436 * g + 2366 * b - threshold;
        if (d >= -256 && d <= 256) {
          words.push_back(kesta::test::word(static_cast<uint32_t>(words.size() * 97) & 255,
                                            static_cast<uint32_t>(r), static_cast<uint32_t>(g),
                                            static_cast<uint32_t>(b)));
        }
      }
    }
  }
  return words;
}

TEST(PointRows, EveryInkRowMatchesThePlainRowAtEveryWidth) {
  const std::vector<int32_t> adversarial = inkAdversarial();
  // The sixteen corner words alone cannot pass this, so at least 25 words must come from the
  // threshold search.
  ASSERT_GT(adversarial.size(), 40u);  // the threshold neighbourhood is not empty
  std::mt19937 rng(17);
  for (size_t width = 1; width <= 70; ++width) {
    // Random words, every fourth one taken from the adversarial table.
    std::vector<int32_t> in(width);
    for (size_t i = 0; i < width; ++i) {
      in[i] = i % 4 == 3 ? adversarial[rng() % adversarial.size()] : static_cast<int32_t>(rng());
    }
    std::vector<int32_t> expect = in;
    // The plain row is the yardstick here; the next test holds the rows to the literal version.
    kesta::InkRow_C(expect.data(), width);
    for (const auto& v : kesta::kInkRows) {
      SCOPED_TRACE(std::string(v.name) + " width " + std::to_string(width));
      kesta::test::PageEndBuffer<int32_t> row(width);
      // Rows write in place, so each variant gets a fresh copy of the input.
      row.fill(in.data());
      v.row(row.data(), width);
      ASSERT_EQ(std::vector<int32_t>(row.data(), row.data() + width), expect);
    }
  }
}

TEST(PointRows, EveryInkRowMatchesTheLiteralVersionOnEveryColour) {
  // All 16.7 million colours with varying alpha, then the adversarial table: every sum the
  // rows can see, on both sides of the threshold.
  std::vector<int32_t> in(size_t{1} << 24);
  for (uint32_t c = 0; c < in.size(); ++c) in[c] = static_cast<int32_t>(((c * 53u) << 24) | c);
  const std::vector<int32_t> adversarial = inkAdversarial();
  in.insert(in.end(), adversarial.begin(), adversarial.end());
  std::vector<int32_t> literal = in;
  // The whole list is passed as one row of height 1, its length still well within int.
  kesta::ref::convertInk(literal.data(), static_cast<int>(literal.size()), 1);
  for (const auto& v : kesta::kInkRows) {
    SCOPED_TRACE(v.name);
    std::vector<int32_t> out = in;
    v.row(out.data(), out.size());
    size_t wrong = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] != literal[i] && wrong++ < 5) ADD_FAILURE() << std::hex << "word " << in[i];
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
