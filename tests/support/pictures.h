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

}  // namespace kesta::test

// Pictures of the kinds the printing apps are fed, for the instruction counts
// (tools/arm-cost.sh): a colour photo, the same photo in gray (all channels equal) and a scanned
// text page. Seeded; integer arithmetic and raw mt19937 output only, drawn one value per
// statement, so every compiler and ABI makes the same pixels.
namespace kesta::test {

enum class Scene { kColourPhoto, kGrayPhoto, kScannedText };

inline const char* sceneName(Scene s) {
  switch (s) {
    case Scene::kColourPhoto: return "colour";
    case Scene::kGrayPhoto: return "gray";
    case Scene::kScannedText: return "text";
  }
  return "?";
}

namespace scene_detail {

inline uint32_t clampByte(int64_t v) {
  return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline int64_t triangle(int64_t v, int64_t period) {  // 0 .. period/2 .. 0
  const int64_t m = ((v % period) + period) % period;
  return m < period / 2 ? m : period - m;
}

// Sky-to-ground gradients with a ripple, a few soft-edged objects of solid colour, sensor noise.
inline std::vector<int32_t> colourPhoto(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed * 2654435761u + 0x70686fu);
  const int64_t w = width > 1 ? width : 1;
  const int64_t h = height > 1 ? height : 1;
  struct Blob {
    int64_t cx, cy, rx, ry;
    uint32_t r, g, b;
  };
  std::vector<Blob> blobs(7);
  for (Blob& o : blobs) {
    o.cx = static_cast<int64_t>(rng() % static_cast<uint32_t>(w));
    o.cy = static_cast<int64_t>(rng() % static_cast<uint32_t>(h));
    o.rx = 4 + static_cast<int64_t>(rng() % static_cast<uint32_t>(w / 4 + 1));
    o.ry = 4 + static_cast<int64_t>(rng() % static_cast<uint32_t>(h / 4 + 1));
    o.r = static_cast<uint32_t>(rng() & 0xFF);
    o.g = static_cast<uint32_t>(rng() & 0xFF);
    o.b = static_cast<uint32_t>(rng() & 0xFF);
  }
  std::vector<int32_t> p(static_cast<size_t>(width) * static_cast<size_t>(height < 0 ? 0 : height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int64_t r = 70 + (y * 120) / h + triangle(x + y / 3, 90) / 3;
      int64_t g = 110 + (y * 90) / h - triangle(x * 2 - y, 150) / 5;
      int64_t b = 230 - (y * 150) / h + triangle(y, 70) / 4;
      for (const Blob& o : blobs) {
        const int64_t dx = x - o.cx;
        const int64_t dy = y - o.cy;
        const int64_t r2 = o.rx * o.rx * o.ry * o.ry;
        const int64_t d2 = dx * dx * o.ry * o.ry + dy * dy * o.rx * o.rx;
        if (d2 >= r2) continue;
        // Full colour inside, a soft ring over the outer sixth of the squared radius.
        const int64_t t = ((r2 - d2) * 256 * 6) / r2;
        const int64_t a = t > 256 ? 256 : t;
        r = (o.r * a + r * (256 - a)) / 256;
        g = (o.g * a + g * (256 - a)) / 256;
        b = (o.b * a + b * (256 - a)) / 256;
      }
      const int64_t nr = static_cast<int64_t>(rng() % 25) - 12;
      const int64_t ng = static_cast<int64_t>(rng() % 25) - 12;
      const int64_t nb = static_cast<int64_t>(rng() % 25) - 12;
      p[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          word(255, clampByte(r + nr), clampByte(g + ng), clampByte(b + nb));
    }
  }
  return p;
}

// Lines of dark glyphs (strokes of a 6 x 10 cell, with grey edges as a scanner blurs them) on
// paper that is lit unevenly and slightly warm, with paper noise.
inline std::vector<int32_t> scannedText(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed * 2654435761u + 0x746578u);
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height < 0 ? 0 : height);
  std::vector<int> ink(n, 0);  // 0 paper .. 256 full ink
  auto stamp = [&](int x0, int y0, int x1, int y1) {  // a stroke with a one-pixel grey rim
    for (int y = y0 - 1; y <= y1 + 1; ++y) {
      for (int x = x0 - 1; x <= x1 + 1; ++x) {
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const bool core = x >= x0 && x <= x1 && y >= y0 && y <= y1;
        int& v = ink[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        const int add = core ? 256 : 96;
        v = v + add > 256 ? 256 : v + add;
      }
    }
  };
  const int margin = 24;
  const int lineHeight = 19;
  for (int top = margin; top + 12 < height - margin / 2; top += lineHeight) {
    int x = margin + static_cast<int>(rng() % 3);
    // A short last line of a paragraph now and then.
    const int right = (rng() % 6 == 0) ? width / 2 : width - margin;
    while (x + 8 < right) {
      const int letters = 1 + static_cast<int>(rng() % 9);
      for (int k = 0; k < letters && x + 8 < right; ++k) {
        const uint32_t shape = static_cast<uint32_t>(rng());
        const int asc = (shape & 1u) ? 0 : 3;   // ascenders reach the top of the cell
        const int desc = (shape & 2u) ? 12 : 10;  // descenders go below the line
        if (shape & 4u) stamp(x, top + asc, x + 1, top + 10);          // left stem
        if (shape & 8u) stamp(x + 4, top + 3, x + 5, top + desc);      // right stem
        if (shape & 16u) stamp(x, top + 3, x + 5, top + 4);            // top bar
        if (shape & 32u) stamp(x, top + 9, x + 5, top + 10);           // base bar
        if (shape & 64u) stamp(x, top + 6, x + 5, top + 6);            // middle bar
        if ((shape & 124u) == 0) stamp(x + 2, top + 3, x + 3, top + 10);  // at least a stem
        x += 8;
      }
      x += 5;  // the space between words
    }
  }
  std::vector<int32_t> p(n);
  const int64_t w = width > 1 ? width : 1;
  const int64_t h = height > 1 ? height : 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      const int64_t light = 242 - (x * 14) / w - (y * 10) / h;  // darker towards a corner
      const int64_t noise = static_cast<int64_t>(rng() % 7) - 3;
      const int64_t paper = light + noise;
      const int64_t inkLevel = 40;
      const int64_t v = (inkLevel * ink[i] + paper * (256 - ink[i])) / 256;
      p[i] = word(255, clampByte(v), clampByte(v - 2), clampByte(v - 7));
    }
  }
  return p;
}

}  // namespace scene_detail

inline std::vector<int32_t> makeScene(Scene scene, int width, int height, uint32_t seed) {
  switch (scene) {
    case Scene::kColourPhoto: return scene_detail::colourPhoto(width, height, seed);
    case Scene::kGrayPhoto: {
      std::vector<int32_t> p = scene_detail::colourPhoto(width, height, seed);
      for (int32_t& v : p) {
        const uint32_t u = static_cast<uint32_t>(v);
        const uint32_t g = (77u * ((u >> 16) & 0xFFu) + 150u * ((u >> 8) & 0xFFu) +
                            29u * (u & 0xFFu) + 128u) >> 8;
        v = word(255, g, g, g);
      }
      return p;
    }
    case Scene::kScannedText: return scene_detail::scannedText(width, height, seed);
  }
  return {};
}

}  // namespace kesta::test
