// Runs every registered benchmark, then prints ns per pixel and the ratio of each filter to its
// anchor measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"

namespace kesta::bench {
namespace {

struct Entry {
  std::string family;
  std::string anchor;
  Size size;
};

std::vector<Entry>& entries() {
  static std::vector<Entry> e;
  return e;
}

// Collects ns/pixel of every run beside the usual console output.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end() || it->second.value <= 0) continue;
      nsPerPixel[run.run_name.function_name] = 1e9 / it->second.value;
    }
  }
  std::map<std::string, double> nsPerPixel;
};

}  // namespace

std::vector<int32_t> photo(Size size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> p(static_cast<size_t>(size.pixels()));
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const int noise = static_cast<int>(rng() % 33) - 16;
      auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      const bool edge = ((x / 97) + (y / 61)) % 5 == 0;
      const uint32_t r = clamp((x * 255) / (size.width > 1 ? size.width : 1) + noise);
      const uint32_t g = clamp((y * 255) / (size.height > 1 ? size.height : 1) + noise);
      const uint32_t b = edge ? 255u : clamp(((x + y) % 256) + noise);
      p[static_cast<size_t>(y) * static_cast<size_t>(size.width) + static_cast<size_t>(x)] =
          static_cast<int32_t>(0xFF000000u | (r << 16) | (g << 8) | b);
    }
  }
  return p;
}

void add(const std::string& family, const std::string& anchor, const std::vector<Size>& sizes,
         Body body) {
  for (const Size& size : sizes) {
    entries().push_back({family, anchor, size});
    benchmark::RegisterBenchmark((family + "/" + size.name()).c_str(),
                                 [body, size](benchmark::State& state) { body(state, size); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace kesta::bench

int main(int argc, char** argv) {
  using kesta::bench::entries;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kesta::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-44s %-12s %10s  %-36s %10s %8s\n", "filter", "size", "ns/px", "anchor",
              "ns/px", "ratio");
  for (const auto& e : entries()) {
    const std::string name = e.family + "/" + e.size.name();
    auto own = reporter.nsPerPixel.find(name);
    if (own == reporter.nsPerPixel.end()) continue;
    if (e.anchor.empty()) {
      std::printf("%-44s %-12s %10.3f\n", e.family.c_str(), e.size.name().c_str(), own->second);
      continue;
    }
    auto anchor = reporter.nsPerPixel.find(e.anchor + "/" + e.size.name());
    if (anchor == reporter.nsPerPixel.end()) {
      std::printf("%-44s %-12s %10.3f  %-36s %10s %8s\n", e.family.c_str(), e.size.name().c_str(),
                  own->second, e.anchor.c_str(), "-", "-");
      continue;
    }
    std::printf("%-44s %-12s %10.3f  %-36s %10.3f %7.2fx\n", e.family.c_str(),
                e.size.name().c_str(), own->second, e.anchor.c_str(), anchor->second,
                own->second / anchor->second);
  }
  return 0;
}
