// The floor every filter is held against: a memcpy of the picture's 4 bytes per pixel.
#include <cstring>
#include <vector>

#include "bench/bench_support.h"

namespace kesta::bench {
namespace {

Registrar registrar([] {
  add("floor: memcpy", "", standardSizes(), [](benchmark::State& state, Size size) {
    const auto in = photo(size);
    std::vector<int32_t> out(in.size());
    for (auto _ : state) {
      std::memcpy(out.data(), in.data(), in.size() * sizeof(int32_t));
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  });
});

}  // namespace
}  // namespace kesta::bench
