#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filters/sketch.h"
#include "filters/sketch_internal.h"
#include "pixel/vector_paths.h"
// The kernel templates again, for shapes built here for the baseline. Every function of them has
// internal linkage, so no vector crosses a call boundary of another file and the ABI notes about
// wide vectors without their instruction set do not apply (GCC gives them at the end of the
// file, hence for the whole file).
#pragma GCC diagnostic ignored "-Wpsabi"
#include "filters/sketch_lanes.h"
#include "tests/reference/sketch_ref.h"
#include "tests/support/pictures.h"

namespace {

// A path: an entry of the sketch's kernel table.
using Path = const kesta::sketch_detail::KernelEntry*;
using kesta::test::allKinds;
using kesta::test::describe;
using kesta::test::Kind;
using kesta::test::makePicture;
using kesta::test::testSizes;

constexpr int32_t w(uint32_t v) { return static_cast<int32_t>(v); }
constexpr int32_t kSentinel = w(0x5A5A5A5A);

uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

std::vector<Path> supportedPaths() {
  std::vector<Path> paths;
  for (const auto& entry : kesta::sketch_detail::kSketchKernels) {
    if (entry.runsHere()) paths.push_back(&entry);
  }
  return paths;
}

struct Outcome {
  std::vector<int32_t> sketch;  // the result words, and one sentinel past the picture
  std::vector<int32_t> pixels;  // the blurred values, and one sentinel past the picture
};

// The picture in `pixels`, garbage in `sketch` (its entry content must not matter).
Outcome runPath(Path path, const std::vector<int32_t>& picture, int width, int height) {
  Outcome o{kesta::test::garbage(picture.size(), 5), picture};
  o.sketch.push_back(kSentinel);
  o.pixels.push_back(kSentinel);
  EXPECT_TRUE(kesta::sketch_detail::convertSketchWith(*path, o.sketch.data(), o.pixels.data(),
                                                       width, height));
  return o;
}

Outcome runLiteral(const std::vector<int32_t>& picture, int width, int height) {
  Outcome o{std::vector<int32_t>(picture.size() + 1, kSentinel), picture};
  o.pixels.push_back(kSentinel);
  kesta::ref::convertSketch(o.sketch.data(), o.pixels.data(), width, height);
  return o;
}

// Every supported path against the literal version, both outputs, bit for bit: once with a
// sentinel past each array (a stray write shows), once in arrays of exactly the picture's size
// (a stray read faults under the address sanitizer).
void expectAllPathsMatchLiteral(const std::vector<int32_t>& picture, int width, int height) {
  const Outcome literal = runLiteral(picture, width, height);
  for (Path path : supportedPaths()) {
    SCOPED_TRACE(path->name);
    const Outcome fast = runPath(path, picture, width, height);
    ASSERT_EQ(fast.pixels, literal.pixels);
    ASSERT_EQ(fast.sketch, literal.sketch);
    std::vector<int32_t> pixels = picture;
    std::vector<int32_t> sketch = kesta::test::garbage(picture.size(), 6);
    ASSERT_TRUE(kesta::sketch_detail::convertSketchWith(*path, sketch.data(), pixels.data(), width,
                                                        height));
    ASSERT_TRUE(std::equal(pixels.begin(), pixels.end(), literal.pixels.begin()));
    ASSERT_TRUE(std::equal(sketch.begin(), sketch.end(), literal.sketch.begin()));
  }
}

TEST(Sketch, WeightTableHasTheKnownBits) {
  float library[121];
  float literal[121];
  float librarySum = 0.0f;
  float literalSum = 0.0f;
  kesta::sketch_detail::weightTable(library, &librarySum);
  kesta::ref::sketchWeights(literal, &literalSum);
  struct Known {
    int tap;
    uint32_t bits;
  };
  const Known known[] = {{0, 0x3CA3D04Au},   {20, 0x3C46B74Au}, {-20, 0x3C46B74Au},
                         {60, 0x3968EF67u},  {-60, 0x3968EF67u}};
  EXPECT_EQ(bitsOf(librarySum), 0x3F7F5D39u);
  EXPECT_EQ(bitsOf(literalSum), 0x3F7F5D39u);
  for (const Known& k : known) {
    SCOPED_TRACE(k.tap);
    EXPECT_EQ(bitsOf(library[k.tap + 60]), k.bits);
    EXPECT_EQ(bitsOf(literal[k.tap + 60]), k.bits);
  }
  for (int j = 0; j < 121; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(bitsOf(library[j]), bitsOf(literal[j]));
    EXPECT_EQ(bitsOf(library[j]), bitsOf(library[120 - j]));
  }
}

// Small pictures whose blurred values and results are known, on every path and the literal one.
TEST(Sketch, KnownSmallPictures) {
  struct Case {
    const char* name;
    int width;
    int height;
    std::vector<int32_t> picture;
    std::vector<int32_t> blurred;
    std::vector<int32_t> result;
  };
  const int32_t black = w(0xFF000000);
  const int32_t white = w(0xFFFFFFFF);
  const Case cases[] = {
      // 254 * w(0) / w(0) falls just short of 254 in single precision.
      {"gray 1", 1, 1, {w(0xFF020202)}, {253}, {w(0xFF7F7F7F)}},
      {"gray 3", 1, 1, {w(0xFF030303)}, {252}, {white}},
      // In place: a blur into a separate buffer would leave 85, 84, 84.
      {"row black white white", 3, 1, {black, white, white}, {85, 28, 37}, {black, white, white}},
      {"column black white white", 1, 3, {black, white, white}, {85, 28, 37}, {black, white, white}},
      {"ramp", 4, 1, {w(0xFF404040), w(0xFF808080), w(0xFFC0C0C0), white}, {96, 71, 57, 55},
       {w(0xFF656565), w(0xFFB0B0B0), w(0xFFF7F7F7), white}},
      {"transparent white", 1, 1, {w(0x00FFFFFF)}, {0}, {white}},
      // Blurred 255: the dodge's divisor is 0, the result black.
      {"black pixel", 1, 1, {black}, {255}, {black}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome literal = runLiteral(c.picture, c.width, c.height);
    EXPECT_EQ(std::vector<int32_t>(literal.pixels.begin(), literal.pixels.end() - 1), c.blurred);
    EXPECT_EQ(std::vector<int32_t>(literal.sketch.begin(), literal.sketch.end() - 1), c.result);
    for (Path path : supportedPaths()) {
      SCOPED_TRACE(path->name);
      const Outcome fast = runPath(path, c.picture, c.width, c.height);
      EXPECT_EQ(std::vector<int32_t>(fast.pixels.begin(), fast.pixels.end() - 1), c.blurred);
      EXPECT_EQ(std::vector<int32_t>(fast.sketch.begin(), fast.sketch.end() - 1), c.result);
      EXPECT_EQ(fast.pixels.back(), kSentinel);
      EXPECT_EQ(fast.sketch.back(), kSentinel);
    }
  }
}

// Uniform pictures: every element has one known blurred value and one known result.
TEST(Sketch, UniformPictures) {
  struct Case {
    const char* name;
    int width;
    int height;
    int32_t colour;
    int32_t blurred;
    int32_t result;
  };
  const Case cases[] = {
      // Rounding and truncation carried along by the in-place passes.
      {"black 61x3", 61, 3, w(0xFF000000), 254, w(0xFF000000)},
      {"white 130x70", 130, 70, w(0xFFFFFFFF), 0, w(0xFFFFFFFF)},
      {"transparent white 37x5", 37, 5, w(0x00FFFFFF), 0, w(0xFFFFFFFF)},
      // Every blurred value 255: black through the zero-divisor rule.
      {"black 7x7", 7, 7, w(0xFF000000), 255, w(0xFF000000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t n = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
    const std::vector<int32_t> picture(n, c.colour);
    std::vector<int32_t> blurred(n, c.blurred);
    blurred.push_back(kSentinel);
    std::vector<int32_t> result(n, c.result);
    result.push_back(kSentinel);
    EXPECT_EQ(runLiteral(picture, c.width, c.height).pixels, blurred);
    for (Path path : supportedPaths()) {
      SCOPED_TRACE(path->name);
      const Outcome fast = runPath(path, picture, c.width, c.height);
      EXPECT_EQ(fast.pixels, blurred);
      EXPECT_EQ(fast.sketch, result);
    }
  }
}

TEST(Sketch, EmptyPictureTouchesNothing) {
  const int sizes[][2] = {{0, 0}, {0, 5}, {5, 0}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    for (Path path : supportedPaths()) {
      std::vector<int32_t> sketch = kesta::test::garbage(4, 1);
      std::vector<int32_t> pixels = kesta::test::garbage(4, 2);
      const auto sketchBefore = sketch;
      const auto pixelsBefore = pixels;
      EXPECT_TRUE(kesta::sketch_detail::convertSketchWith(*path, sketch.data(), pixels.data(),
                                                           size[0], size[1]));
      EXPECT_EQ(sketch, sketchBefore);
      EXPECT_EQ(pixels, pixelsBefore);
    }
  }
}

TEST(Sketch, EveryPathMatchesTheLiteralVersion) {
  std::vector<kesta::test::Size> sizes = testSizes();
  // Partial and whole blocks of lanes in both directions, narrower and wider than the kernel;
  // lines of one, two and three stretches of 256, ending inside or past the look-ahead.
  const kesta::test::Size more[] = {{130, 70}, {97, 65},  {33, 200}, {64, 33},  {1, 300},
                                    {300, 1},  {256, 2},  {317, 2},  {2, 512},  {600, 3},
                                    {3, 600},  {1, 573},  {829, 1}};
  sizes.insert(sizes.end(), std::begin(more), std::end(more));
  for (auto kind : allKinds()) {
    for (auto size : sizes) {
      SCOPED_TRACE(describe(kind, size.width, size.height));
      expectAllPathsMatchLiteral(makePicture(kind, size.width, size.height, 17), size.width,
                                 size.height);
    }
  }
}

// Every width and height across the kernel's radius and the blocks of lanes, so every border and
// tail runs.
TEST(Sketch, EveryPathMatchesTheLiteralVersionOnAllSmallShapes) {
  for (int height = 1; height <= 34; height += 3) {
    for (int width = 1; width <= 70; width += (width < 40 ? 1 : 7)) {
      SCOPED_TRACE(describe(Kind::kOpaque, width, height));
      expectAllPathsMatchLiteral(
          makePicture(Kind::kOpaque, width, height, static_cast<uint32_t>(width * 131 + height)),
          width, height);
    }
  }
}

// The kernel shapes of every path (vector width, vectors per position), built here for the
// baseline: the compiler splits wide vectors into the ones it has, with the same IEEE operations,
// so the lane layout, tails and padding of the AVX2 and AVX-512 paths run on any processor, the
// AVX-512 one included where no machine at hand has it.
typedef float Floats8 __attribute__((vector_size(32)));
typedef int32_t Ints8 __attribute__((vector_size(32)));
typedef float Floats16 __attribute__((vector_size(64)));
typedef int32_t Ints16 __attribute__((vector_size(64)));
typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));

TEST(Sketch, KernelShapesOfEveryPathMatchTheLiteralVersion) {
  using kesta::sketch_detail::Kernel;
  using kesta::sketch_detail::kernelOf;
  using kesta::sketch_detail::VectorArith;
  struct Shape {
    const char* name;
    Kernel kernel;
  };
  const Shape shapes[] = {
      {"4 x 2", kernelOf<VectorArith<Floats4, Ints4>, 2>()},    // 32-bit x86 and armv7
      {"4 x 6", kernelOf<VectorArith<Floats4, Ints4>, 6>()},    // SSE2 and arm64's portable
      {"4 x 8", kernelOf<VectorArith<Floats4, Ints4>, 8>()},    // arm64's NEON lanes
      {"8 x 4", kernelOf<VectorArith<Floats8, Ints8>, 4>()},    // AVX2
      {"16 x 2", kernelOf<VectorArith<Floats16, Ints16>, 2>()}, // AVX-512
  };
  const kesta::test::Size sizes[] = {{1, 1}, {3, 1}, {1, 3}, {17, 6}, {33, 9}, {61, 3},
                                     {121, 1}, {1, 121}, {70, 35}, {130, 33}, {200, 150},
                                     {600, 3}, {3, 600}};
  for (const Shape& shape : shapes) {
    for (auto kind : {Kind::kOpaque, Kind::kHardEdges, Kind::kBlack}) {
      for (auto size : sizes) {
        SCOPED_TRACE(std::string(shape.name) + " " + describe(kind, size.width, size.height));
        const auto picture = makePicture(kind, size.width, size.height, 23);
        const Outcome literal = runLiteral(picture, size.width, size.height);
        std::vector<int32_t> pixels = picture;
        std::vector<int32_t> sketch = kesta::test::garbage(picture.size(), 8);
        ASSERT_TRUE(kesta::sketch_detail::convertSketchOn(shape.kernel, sketch.data(),
                                                          pixels.data(), size.width, size.height));
        ASSERT_TRUE(std::equal(pixels.begin(), pixels.end(), literal.pixels.begin()));
        ASSERT_TRUE(std::equal(sketch.begin(), sketch.end(), literal.sketch.begin()));
      }
    }
  }
}

TEST(Sketch, PublicEntryUsesTheWidestPath) {
  const int width = 75;
  const int height = 41;
  const auto picture = makePicture(Kind::kHardEdges, width, height, 3);
  const Outcome literal = runLiteral(picture, width, height);
  Outcome fast{kesta::test::garbage(picture.size(), 9), picture};
  fast.sketch.push_back(kSentinel);
  fast.pixels.push_back(kSentinel);
  ASSERT_TRUE(kesta::convertSketch(fast.sketch.data(), fast.pixels.data(), width, height));
  EXPECT_EQ(fast.pixels, literal.pixels);
  EXPECT_EQ(fast.sketch, literal.sketch);
}

// The dodge takes its quotient in single precision; every (gray, blurred) pair against the
// integer division, through the vector bodies and the tails.
TEST(Sketch, DodgeMatchesIntegerDivisionForEveryPair) {
  std::vector<int32_t> gray;
  std::vector<int32_t> blurred;
  std::vector<int32_t> expected;
  for (int32_t g = 0; g < 256; ++g) {
    for (int32_t b = 0; b < 256; ++b) {
      gray.push_back(g);
      blurred.push_back(b);
      int32_t t = 0;
      if (b != 255) {
        t = g + (g * b) / (255 - b);
        if (t > 255) t = 255;
      }
      expected.push_back(w(0xFF000000u | static_cast<uint32_t>(t) * 0x010101u));
    }
  }
  for (Path path : supportedPaths()) {
    SCOPED_TRACE(path->name);
    for (size_t start : {size_t{0}, size_t{3}}) {
      const size_t n = gray.size() - start - 2;  // odd lengths leave a tail
      std::vector<int32_t> out(n + 1, kSentinel);
      ASSERT_TRUE(kesta::sketch_detail::dodgeWith(*path, gray.data() + start,
                                                  blurred.data() + start, out.data(), n));
      ASSERT_EQ(out.back(), kSentinel);
      out.pop_back();
      ASSERT_EQ(out, std::vector<int32_t>(expected.begin() + static_cast<ptrdiff_t>(start),
                                          expected.begin() + static_cast<ptrdiff_t>(start + n)));
    }
  }
}

// The build must carry the paths of its ABI, and the wide ones where the processor has them, or
// they never run: a build that silently drops a path fails here.
TEST(Sketch, PathsFollowTheAbiAndTheProcessor) {
  namespace sd = kesta::sketch_detail;
  std::string compiled;
  for (const auto& entry : sd::kSketchKernels) {
    compiled += std::string(compiled.empty() ? "" : "+") + entry.name;
  }
  EXPECT_EQ(std::string(sd::kSketchKernels[0].name), "portable");
  EXPECT_TRUE(sd::kSketchKernels[0].runsHere());
  auto runs = [&](const char* name) {
    for (const auto& entry : sd::kSketchKernels) {
      if (std::string(entry.name) == name) return entry.runsHere();
    }
    return false;
  };
  const std::string vectors = kesta::vectorPath();
#if defined(__x86_64__)
  EXPECT_EQ(compiled, "portable+avx2+avx512");
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
  const bool avx512 = __builtin_cpu_supports("avx512f");
  EXPECT_EQ(runs("avx2"), avx2);
  EXPECT_EQ(runs("avx512"), avx512);
  EXPECT_EQ(std::string(kesta::chosenRow(sd::kSketchKernels).name),
            avx512 ? "avx512" : avx2 ? "avx2" : "portable");
#elif defined(__aarch64__) || defined(__arm__)
  // The NEON path on both ARM ABIs, unless the build asked for the portable kernels only.
  EXPECT_EQ(compiled, vectors != "portable" ? "portable+neon" : "portable");
#if defined(__aarch64__)
  EXPECT_EQ(vectors, KESTA_PORTABLE_VECTORS ? "portable" : "neon64");
#else
  EXPECT_EQ(vectors, KESTA_PORTABLE_VECTORS ? "portable" : "neon32");
#endif
  EXPECT_EQ(runs("neon"), vectors != "portable");
  EXPECT_EQ(std::string(kesta::chosenRow(sd::kSketchKernels).name),
            vectors != "portable" ? "neon" : "portable");
#else
  EXPECT_EQ(compiled, "portable");
  EXPECT_FALSE(runs("avx2"));
  EXPECT_FALSE(runs("neon"));
#endif
  int32_t one = 0;
  int32_t other = 0;
  for (const auto& entry : sd::kSketchKernels) {
    if (entry.runsHere()) continue;
    // A path that cannot run here says so instead of running another one.
    EXPECT_FALSE(sd::convertSketchWith(entry, &one, &other, 1, 1)) << entry.name;
    EXPECT_FALSE(sd::dodgeWith(entry, &one, &other, &one, 1)) << entry.name;
  }
}

}  // namespace
