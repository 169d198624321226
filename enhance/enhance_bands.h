// Both enhancements in bands of rows on several threads (pixel/bands.h). Each band is a driver
// call on its own rows: its own window sums, its own fallback count; all read the whole of src
// and none writes another band's rows, so the result is that of one call over the picture.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "enhance/enhance_drivers.h"
#include "pixel/bands.h"
#include "pixel/scratch.h"

namespace kesta::enhance {

// Below this many pixels an enhancement keeps to the caller's thread (docs/performance.md).
constexpr size_t kEnhanceMinPixels = size_t{1} << 19;

// band(Band) -> Outcome over the handled rows of a width x height picture at `radius`, in the
// bands of one plan, made from the call's `request`. A band whose memory could not be had
// (several bands allocate at once) runs again on the caller's thread once the others are done;
// the outcome is done when every band was, with the fallbacks of all.
template <typename F>
Outcome runInBands(ThreadRequest request, int width, int height, int radius, F band) {
  const Span ys = handled(height, radius);
  const BandPlan plan = ys.count > 0 && radius >= 0
                            ? planBands(request, static_cast<size_t>(ys.count),
                                        static_cast<size_t>(width), kEnhanceMinPixels)
                            : BandPlan{1, 1, 1, request};
  if (plan.bands <= 1) return band(Band{0, height});
  const auto rows = static_cast<size_t>(ys.count);
  auto bandOf = [&](size_t b) {
    return Band{ys.first + static_cast<int64_t>(bandBegin(plan, b)),
                ys.first + static_cast<int64_t>(bandEnd(plan, b, rows))};
  };
  std::atomic<int64_t> fallbacks{0};
  std::atomic<size_t> failed{0};
  // Which bands failed, one bit each in words of 64: kept off the stack of small threads.
  Scratch marks;
  const size_t words = (plan.bands + 63) / 64;
  if (!marks.allocate(Scratch::bytesFor<std::atomic<uint64_t>>(words))) return Outcome{false, 0};
  std::atomic<uint64_t>* const failedBands = marks.take<std::atomic<uint64_t>>(words);
  for (size_t i = 0; i < words; ++i) new (&failedBands[i]) std::atomic<uint64_t>(0);
  auto run = [&](size_t b, int) {
    const Outcome o = band(bandOf(b));
    fallbacks.fetch_add(o.fallbacks, std::memory_order_relaxed);
    if (!o.done) {
      failed.fetch_add(1, std::memory_order_relaxed);
      failedBands[b / 64].fetch_or(uint64_t{1} << (b % 64), std::memory_order_relaxed);
    }
  };
  runBands(plan, run);
  Outcome outcome{true, fallbacks.load()};
  if (failed.load() == 0) return outcome;
  for (size_t b = 0; b < plan.bands; ++b) {
    if ((failedBands[b / 64].load() >> (b % 64) & 1) == 0) continue;
    const Outcome o = band(bandOf(b));
    outcome.fallbacks += o.fallbacks;
    if (!o.done) outcome.done = false;
  }
  return outcome;
}

}  // namespace kesta::enhance
