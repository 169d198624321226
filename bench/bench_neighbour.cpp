// Relief and edge strokes beside the memcpy floor and their literal versions.
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "filters/point.h"
#include "filters/relief.h"
#include "filters/edge_rows.h"
#include "filters/relief_rows.h"
#include "filters/strokes.h"
#include "tests/reference/neighbour_ref.h"

namespace kesta::bench {
namespace {

// Both filters overwrite their input (the strokes turn `pixels` gray), and how fast the exact
// gray shortcut runs depends on the pixels.
// The photo, or the photo turned gray (all channels equal: every gray sum a multiple of 100).
std::vector<int32_t> picture(Size size, bool gray) {
  auto p = photo(size);
  if (gray) convertGray(p.data(), p.data(), size.width, size.height);
  return p;
}

template <typename Relief>
Body reliefBody(Relief relief, bool gray) {
  return [relief, gray](benchmark::State& state, Size size) {
    const auto in = picture(size, gray);
    std::vector<int32_t> p(in.size());
    for (auto _ : state) {
      state.PauseTiming();
      p = in;
      state.ResumeTiming();
      relief(p.data(), size.width, size.height);
      benchmark::DoNotOptimize(p.data());
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  };
}

template <typename Strokes>
Body strokesBody(Strokes strokes, bool gray = false) {
  return [strokes, gray](benchmark::State& state, Size size) {
    const auto in = picture(size, gray);
    std::vector<int32_t> p(in.size());
    std::vector<int32_t> s(in.size());
    for (auto _ : state) {
      state.PauseTiming();
      p = in;
      state.ResumeTiming();
      strokes(p.data(), s.data(), size.width, size.height, true);
      benchmark::DoNotOptimize(s.data());
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  };
}

Registrar registrar([] {
  add("relief", "floor: memcpy", standardSizes(), reliefBody(convertRelief, false));
  add("relief of a gray picture", "relief", standardSizes(), reliefBody(convertRelief, true));
  add("literal relief", "relief", standardSizes(), reliefBody(ref::convertRelief, false));
  // Every relief row this processor runs, each row against the row two above as in the filter
  // (into another buffer, so every pass sees the same words), beside the filter.
  for (const auto& variant : kReliefRows) {
    if (!variant.runsHere()) continue;
    const ReliefRowFn row = variant.row;
    for (bool gray : {false, true}) {
      add(std::string("relief row ") + variant.name + (gray ? " of a gray picture" : ""),
          gray ? "relief of a gray picture" : "relief", standardSizes(),
          [row, gray](benchmark::State& state, Size size) {
            const auto in = picture(size, gray);
            std::vector<int32_t> out(in.size());
            const size_t w = static_cast<size_t>(size.width);
            const size_t h = static_cast<size_t>(size.height);
            for (auto _ : state) {
              for (size_t y = 2; y < h; ++y) row(&in[y * w], &in[(y - 2) * w], &out[y * w], w);
              benchmark::DoNotOptimize(out.data());
              benchmark::ClobberMemory();
            }
            setPixels(state, size);
          });
    }
  }
  add("strokes", "floor: memcpy", standardSizes(), strokesBody(convertStrokes));
  // Every edge row this processor runs, over the photo's gray values as the strokes see them,
  // beside the filter.
  for (const auto& variant : kEdgeRows) {
    if (!variant.runsHere()) continue;
    const EdgeRowFn row = variant.row;
    add(std::string("edge row ") + variant.name, "strokes", standardSizes(),
        [row](benchmark::State& state, Size size) {
          const auto in = picture(size, true);
          std::vector<uint16_t> grays(in.size());
          for (size_t k = 0; k < in.size(); ++k) grays[k] = static_cast<uint16_t>(in[k] & 255);
          std::vector<int32_t> out(in.size());
          const size_t w = static_cast<size_t>(size.width);
          const size_t h = static_cast<size_t>(size.height);
          for (auto _ : state) {
            for (size_t y = 1; y + 1 < h; ++y) {
              row(&grays[(y - 1) * w], &grays[y * w], &grays[(y + 1) * w], &out[y * w + 1], w - 2,
                  0);
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
          }
          setPixels(state, size);
        });
  }
  add("strokes of a gray picture", "strokes", standardSizes(), strokesBody(convertStrokes, true));
  add("literal strokes", "strokes", standardSizes(), strokesBody(ref::convertStrokes));
});

}  // namespace
}  // namespace kesta::bench
