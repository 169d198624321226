// Relief and edge strokes beside the memcpy floor and their literal versions.
#include <vector>

#include "bench/bench_support.h"
#include "filters/point.h"
#include "filters/relief.h"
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
  add("strokes", "floor: memcpy", standardSizes(), strokesBody(convertStrokes));
  add("strokes of a gray picture", "strokes", standardSizes(), strokesBody(convertStrokes, true));
  add("literal strokes", "strokes", standardSizes(), strokesBody(ref::convertStrokes));
});

}  // namespace
}  // namespace kesta::bench
