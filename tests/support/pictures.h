// The one generator of test pictures, for the tests, the fuzz targets and the benchmarks:
// seeded random and adversarial kinds, the benchmarks' photo, and buffers that show unwritten
// elements. (The golden corpus keeps a frozen generator of its own in tests/golden/, so that a
// change here cannot move its digests.)
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kesta::test {

struct Size {
  int width;
  int height;
};

// Shapes that exercise every tail and border path: single rows and columns, tiny, odd, and
// wider or narrower than typical vector widths and kernel radii.
inline std::vector<Size> testSizes() {
  return {{1, 1},  {1, 2},   {2, 1},  {2, 2},   {3, 3},   {1, 17},  {17, 1},  {5, 5},
          {7, 3},  {3, 7},   {8, 8},  {15, 4},  {16, 5},  {17, 6},  {31, 2},  {33, 9},
          {61, 3}, {121, 1}, {1, 121}, {64, 64}, {127, 3}, {200, 150}, {257, 2}};
}

enum class Kind {
  kRandom,     // every bit random, alpha included
  kOpaque,     // random colours, alpha 255
  kGray,       // equal channels
  kBlack,      // opaque black
  kWhite,      // opaque white
  kTwoLevels,  // random mix of two colours
  kHardEdges,  // blocks of black and white
  kGradient,   // smooth ramps
  kAlphaZero,  // random colours with alpha 0
  kNearGray,   // channels within a step or two of each other: the gray value's edge cases
  kSpecks,     // one flat colour with one pixel in 16 of another
};

inline std::vector<Kind> allKinds() {
  return {Kind::kRandom,    Kind::kOpaque,   Kind::kGray,      Kind::kBlack,
          Kind::kWhite,     Kind::kTwoLevels, Kind::kHardEdges, Kind::kGradient,
          Kind::kAlphaZero, Kind::kNearGray, Kind::kSpecks};
}

inline const char* kindName(Kind k) {
  switch (k) {
    case Kind::kRandom: return "random";
    case Kind::kOpaque: return "opaque";
    case Kind::kGray: return "gray";
    case Kind::kBlack: return "black";
    case Kind::kWhite: return "white";
    case Kind::kTwoLevels: return "two-levels";
    case Kind::kHardEdges: return "hard-edges";
    case Kind::kGradient: return "gradient";
    case Kind::kAlphaZero: return "alpha-zero";
    case Kind::kNearGray: return "near-gray";
    case Kind::kSpecks: return "specks";
  }
  return "?";
}

// Knuth's multiplicative hash constant, a prime close to 2^32 / golden ratio: consecutive seeds
// give generator states far apart.
constexpr uint32_t kSeedSpread = 2654435761u;

inline int32_t word(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<int32_t>((a << 24) | (r << 16) | (g << 8) | b);
}

constexpr uint32_t kSpeckEvery = 16;  // kSpecks: one pixel in this many is the speck colour

// A picture of `kind` whose random words come from `next()` (any source of 32-bit words: a
// seeded generator here, the fuzzer's input in fuzz/). Every kind draws its words in a fixed
// order, one statement at a time: the order in which a call's arguments are evaluated differs
// between compilers, and the pictures must be the same on every ABI.
template <typename Next>
std::vector<int32_t> makePictureFrom(Kind kind, int width, int height, Next&& next) {
  auto byte = [&]() { return static_cast<uint32_t>(next()) & 0xFFu; };
  auto colour = [&](uint32_t a) {
    const uint32_t r = byte();
    const uint32_t g = byte();
    const uint32_t b = byte();
    return word(a, r, g, b);
  };
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<int32_t> p(n);
  // The two colours of kTwoLevels and kSpecks, drawn for every kind so that each kind's later
  // words come from the same place in the source.
  const int32_t c0 = colour(255);
  const int32_t c1 = colour(255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int32_t& out = p[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      switch (kind) {
        case Kind::kRandom: out = static_cast<int32_t>(static_cast<uint32_t>(next())); break;
        case Kind::kOpaque: out = colour(255); break;
        case Kind::kGray: {
          const uint32_t v = byte();
          const uint32_t a = byte();
          out = word(a, v, v, v);
          break;
        }
        case Kind::kBlack: out = word(255, 0, 0, 0); break;
        case Kind::kWhite: out = word(255, 255, 255, 255); break;
        case Kind::kTwoLevels: out = (next() & 1) ? c0 : c1; break;
        case Kind::kHardEdges: out = (((x / 5) + (y / 3)) & 1) ? word(255, 255, 255, 255) : word(255, 0, 0, 0); break;
        case Kind::kGradient: {
          const uint32_t v = static_cast<uint32_t>((x * 255) / (width > 1 ? width - 1 : 1));
          const uint32_t u = static_cast<uint32_t>((y * 255) / (height > 1 ? height - 1 : 1));
          out = word(255, v, u, (v + u) / 2);
          break;
        }
        case Kind::kAlphaZero: out = colour(0); break;
        case Kind::kNearGray: {
          const uint32_t v = byte();
          auto near = [&](uint32_t c) {
            return (c + static_cast<uint32_t>(next()) % 3u + 255u) % 256u;
          };
          const uint32_t a = byte();
          const uint32_t g = near(v);
          const uint32_t b = near(v);
          out = word(a, v, g, b);
          break;
        }
        case Kind::kSpecks: out = (next() % kSpeckEvery == 0) ? c1 : c0; break;
      }
    }
  }
  return p;
}

inline std::vector<int32_t> makePicture(Kind kind, int width, int height, uint32_t seed) {
  std::mt19937 rng(seed * kSeedSpread + static_cast<uint32_t>(kind));
  return makePictureFrom(kind, width, height, [&rng]() { return static_cast<uint32_t>(rng()); });
}

// The benchmarks' photo: opaque, smooth gradients with noise of +-kNoise levels, and blue
// blocks kEdgeColumns x kEdgeRows (primes, so edges fall at every phase of a vector row) on
// every kEdgeEvery-th diagonal of the block grid, seeded. Frozen: the benchmark figures in
// docs/performance.md were measured on it.
inline std::vector<int32_t> photo(int width, int height, uint32_t seed = 1) {
  constexpr int kNoise = 16;
  constexpr int kEdgeColumns = 97;
  constexpr int kEdgeRows = 61;
  constexpr int kEdgeEvery = 5;
  std::mt19937 rng(seed);
  std::vector<int32_t> p(static_cast<size_t>(width) * static_cast<size_t>(height));
  auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int noise = static_cast<int>(rng() % (2 * kNoise + 1)) - kNoise;
      const bool edge = ((x / kEdgeColumns) + (y / kEdgeRows)) % kEdgeEvery == 0;
      const uint32_t r = clamp((x * 255) / (width > 1 ? width : 1) + noise);
      const uint32_t g = clamp((y * 255) / (height > 1 ? height : 1) + noise);
      const uint32_t b = edge ? 255u : clamp(((x + y) % 256) + noise);
      p[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          word(255, r, g, b);
    }
  }
  return p;
}

// Garbage that no filter writes, to fill output buffers so that an unwritten element shows.
inline std::vector<int32_t> garbage(size_t n, uint32_t seed) {
  std::mt19937 rng(seed ^ 0x9E3779B9u);  // 2^32 / golden ratio: not the pictures' states
  std::vector<int32_t> g(n);
  for (auto& v : g) v = static_cast<int32_t>(rng());
  return g;
}

inline std::string describe(Kind kind, int width, int height) {
  return std::string(kindName(kind)) + " " + std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace kesta::test
