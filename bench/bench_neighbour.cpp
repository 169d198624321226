// Relief and edge strokes beside the memcpy floor and their literal versions.
#include <vector>

#include "bench/bench_support.h"
#include "filters/relief.h"
#include "filters/strokes.h"
#include "tests/reference/neighbour_ref.h"

namespace kesta::bench {
namespace {

// Both filters overwrite their input (the strokes turn `pixels` gray), and how fast the exact
// gray shortcut runs depends on the pixels.
template <typename Strokes>
Body strokesBody(Strokes strokes) {
  return [strokes](benchmark::State& state, Size size) {
    const auto in = photo(size);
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
  add("relief", "floor: memcpy", standardSizes(),
      inPlaceOnFreshCopy(convertRelief));
  add("literal relief", "relief", standardSizes(), inPlaceOnFreshCopy(ref::convertRelief));
  add("strokes", "floor: memcpy", standardSizes(), strokesBody(convertStrokes));
  add("literal strokes", "strokes", standardSizes(), strokesBody(ref::convertStrokes));
});

}  // namespace
}  // namespace kesta::bench
