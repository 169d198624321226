// Shared pieces of the benchmarks: picture sizes, the photo, and the registry that pairs
// every filter with the anchor it is compared with, so that the run ends with a ratio table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/pictures.h"

namespace kesta::bench {

struct Size {
  int width;
  int height;
  int64_t pixels() const { return int64_t{width} * height; }
  std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// 58 mm and 80 mm printer pictures, a photo-sized and a 12-megapixel camera picture.
inline std::vector<Size> standardSizes() {
  return {{384, 512}, {576, 1024}, {2000, 1500}, {4000, 3000}};
}

// The photo of tests/support/pictures.h: opaque gradients with noise and hard edges, seeded.
inline std::vector<int32_t> photo(Size size, uint32_t seed = 1) {
  return test::photo(size.width, size.height, seed);
}

using Body = std::function<void(benchmark::State&, Size)>;

// Registers `family`/WxH for every size. `anchor` names the family this one is compared with
// in the closing table ("" for none); each size is compared with the anchor of the same size.
// Bodies must call state.SetItemsProcessed(state.iterations() * size.pixels()).
void add(const std::string& family, const std::string& anchor, const std::vector<Size>& sizes,
         Body body);

// A static registrar: `static Registrar r([] { add(...); });` in a benchmark file.
struct Registrar {
  explicit Registrar(const std::function<void()>& f) { f(); }
};

inline void setPixels(benchmark::State& state, Size size) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * size.pixels());
}

// For a filter that works in place, `filter(pixels, width, height)`: every iteration starts
// from a fresh copy of the photo (outside the timing), since the filter destroys its input and
// its speed may depend on the pixels.
template <typename Filter>
Body inPlaceOnFreshCopy(Filter filter) {
  return [filter](benchmark::State& state, Size size) {
    const auto in = photo(size);
    std::vector<int32_t> p(in.size());
    for (auto _ : state) {
      state.PauseTiming();
      p = in;
      state.ResumeTiming();
      filter(p.data(), size.width, size.height);
      benchmark::DoNotOptimize(p.data());
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  };
}

}  // namespace kesta::bench
