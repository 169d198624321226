// Test pictures: seeded random and adversarial, and buffers that show unwritten elements.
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
};

inline std::vector<Kind> allKinds() {
  return {Kind::kRandom,    Kind::kOpaque,   Kind::kGray,      Kind::kBlack,
          Kind::kWhite,     Kind::kTwoLevels, Kind::kHardEdges, Kind::kGradient,
          Kind::kAlphaZero, Kind::kNearGray};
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
  }
  return "?";
}

inline int32_t word(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<int32_t>((a << 24) | (r << 16) | (g << 8) | b);
}

inline std::vector<int32_t> makePicture(Kind kind, int width, int height, uint32_t seed) {
  std::mt19937 rng(seed * 2654435761u + static_cast<uint32_t>(kind));
  auto byte = [&]() { return static_cast<uint32_t>(rng() & 0xFF); };
  // Channels drawn one statement at a time: the order in which a call's arguments are evaluated
  // differs between compilers, and the pictures must be the same on every ABI.
  auto colour = [&](uint32_t a) {
    const uint32_t r = byte();
    const uint32_t g = byte();
    const uint32_t b = byte();
    return word(a, r, g, b);
  };
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<int32_t> p(n);
  const int32_t c0 = colour(255);
  const int32_t c1 = colour(255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int32_t& out = p[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      switch (kind) {
        case Kind::kRandom: out = static_cast<int32_t>(rng()); break;
        case Kind::kOpaque: out = colour(255); break;
        case Kind::kGray: {
          const uint32_t v = byte();
          const uint32_t a = byte();
          out = word(a, v, v, v);
          break;
        }
        case Kind::kBlack: out = word(255, 0, 0, 0); break;
        case Kind::kWhite: out = word(255, 255, 255, 255); break;
        case Kind::kTwoLevels: out = (rng() & 1) ? c0 : c1; break;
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
          auto near = [&](uint32_t c) { return (c + (rng() % 3) + 255u) % 256u; };
          const uint32_t a = byte();
          const uint32_t g = near(v);
          const uint32_t b = near(v);
          out = word(a, v, g, b);
          break;
        }
      }
    }
  }
  return p;
}

// Garbage that no filter writes, to fill output buffers so that an unwritten element shows.
inline std::vector<int32_t> garbage(size_t n, uint32_t seed) {
  std::mt19937 rng(seed ^ 0x9E3779B9u);
  std::vector<int32_t> g(n);
  for (auto& v : g) v = static_cast<int32_t>(rng());
  return g;
}

inline std::string describe(Kind kind, int width, int height) {
  return std::string(kindName(kind)) + " " + std::to_string(width) + "x" + std::to_string(height);
}

// ---------------------------------------------------------------------------------------------
// Scenes of the enhancements.

// Pictures that steer the enhancements into their corners, beside the kinds above.
enum class Scene {
  kOneOdd,       // one uniform colour, one pixel different
  kBlackAreas,   // random with black blocks: text windows of variance 0.0
  kLowLevels,    // channels 0..2: tiny sums, huge gains
  kUniform,      // one colour with random alpha: near-integer r at maxGain 1
  kTextPage,     // light paper, dark strokes, a little noise
  kTwoGrays,     // two gray levels, each window of mixed count
};

inline const char* sceneName(Scene s) {
  switch (s) {
    case Scene::kOneOdd: return "one-odd";
    case Scene::kBlackAreas: return "black-areas";
    case Scene::kLowLevels: return "low-levels";
    case Scene::kUniform: return "uniform";
    case Scene::kTextPage: return "text-page";
    case Scene::kTwoGrays: return "two-grays";
  }
  return "?";
}

inline std::vector<int32_t> makeScene(Scene scene, int width, int height, uint32_t seed) {
  std::mt19937 rng(seed * 7919u + static_cast<uint32_t>(scene));
  auto byte = [&]() { return static_cast<uint32_t>(rng() & 0xFF); };
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<int32_t> p(n);
  const uint32_t c = byte();
  // One draw per statement: argument evaluation order differs between compilers.
  const uint32_t baseAlpha = byte();
  const uint32_t baseGreen = byte();
  const int32_t base = word(baseAlpha, c, baseGreen, c);
  const uint32_t g0 = byte();
  const uint32_t g1 = byte();
  for (size_t k = 0; k < n; ++k) {
    const int x = static_cast<int>(k % static_cast<size_t>(width));
    const int y = static_cast<int>(k / static_cast<size_t>(width));
    switch (scene) {
      case Scene::kOneOdd: p[k] = base; break;
      case Scene::kBlackAreas:
        p[k] = ((x / 6 + y / 4) % 3 == 0) ? static_cast<int32_t>(rng()) : word(255, 0, 0, 0);
        break;
      case Scene::kLowLevels: {
        const uint32_t a = byte();
        const uint32_t r = byte() % 3;
        const uint32_t g = byte() % 3;
        const uint32_t b = byte() % 3;
        p[k] = word(a, r, g, b);
        break;
      }
      case Scene::kUniform: p[k] = static_cast<int32_t>((rng() & 0xFF000000u) |
                                                       (static_cast<uint32_t>(base) & 0xFFFFFFu));
        break;
      case Scene::kTextPage: {
        const bool ink = (x % 7 < 2) && (y % 5 != 0);
        const uint32_t v = ink ? byte() % 40 : 200 + byte() % 56;
        p[k] = word(255, v, v, v);
        break;
      }
      case Scene::kTwoGrays: {
        const uint32_t v = (rng() % 5 == 0) ? g1 : g0;
        p[k] = word(255, v, v, v);
        break;
      }
    }
  }
  if (scene == Scene::kOneOdd && n > 0) {
    p[rng() % n] = static_cast<int32_t>(rng());
  }
  return p;
}

}  // namespace kesta::test
