// Runs every registered benchmark, then prints ns per pixel and the ratio of each filter to its
// anchor measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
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

// Collects ns/pixel of every run beside the usual console output; of repetitions
// (--benchmark_repetitions, best with --benchmark_enable_random_interleaving) the fastest, the
// one least disturbed by the rest of the machine, or, where their aggregates are reported
// (--benchmark_report_aggregates_only), their median.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions and their aggregates, the median of them.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && run.run_type != Run::RT_Iteration) continue;
      const std::string& name = run.run_name.function_name;
      if (!median && medians.count(name) != 0) continue;
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end() || it->second.value <= 0) continue;
      const double ns = 1e9 / it->second.value;
      if (median) {
        nsPerPixel[name] = ns;
        medians.insert(name);
        continue;
      }
      // Without a median, the fastest of the runs.
      const auto [at, fresh] = nsPerPixel.emplace(name, ns);
      if (!fresh && ns < at->second) at->second = ns;
    }
  }
  std::map<std::string, double> nsPerPixel;
  std::set<std::string> medians;
};

}  // namespace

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
  // One thread unless asked otherwise: the single-threaded tables compare with single-threaded
  // anchors; the "threads:" families set KESTA_THREADS themselves.
  setenv("KESTA_THREADS", "1", 0);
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
