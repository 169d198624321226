// Both enhancements in bands of rows on several threads (pixel/bands.h). Each band is a driver
// call on its own rows: its own window sums, its own fallback count; all read the whole of src
// and none writes another band's rows, so the result is that of one call over the picture.
#pragma once

#include <algorithm>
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

// What one band of an enhancement runs with: its handled positions and its windows. The driver
// adds its own choices and sets `bytes`, the working memory its sums take.
struct BandSetup {
  bool runs = false;     // some position is handled and the sums need memory
  bool literal = false;  // windows beyond the policy's limit: the literal path, no memory
  Span xs;
  int64_t y0 = 0, y1 = 0;
  Windows k;
  uint64_t bytes = 0;
  Band band{0, 0};  // the rows asked for, and the call's second destination
};

// The band's handled rows and columns; none below `leastRadius` (a radius below 0 lies outside
// the contract, and the text's 1×1 window of radius 0 writes nothing).
inline BandSetup setUpBand(int width, int height, int radius, int leastRadius, Band band,
                           const Policy& policy) {
  BandSetup t;
  t.band = band;
  t.xs = handled(width, radius);
  const Span all = handled(height, radius);
  t.y0 = std::max(band.y0, all.first);
  t.y1 = std::min(band.y1, all.first + all.count);
  if (t.xs.count == 0 || t.y0 >= t.y1 || radius < leastRadius) return t;
  t.k = windowsFor(radius, policy.widen);
  t.literal = t.k.side > policy.columnSideLimit;
  t.runs = !t.literal;
  return t;
}

// band(Band, Scratch&) -> Outcome over the handled rows of a width x height picture at
// `radius`, in the bands of one plan, made from the call's `request`; bytes(Band) is the
// working memory a band takes from its Scratch (0: none). Every thread's memory is had before
// any band runs, so a call that cannot have it writes nothing: the caller's block first
// (without it the outcome is not done), then one for each other thread. A band whose thread got
// no block, or that could not run for want of memory, runs again on the caller's thread, in the
// caller's block, once the others are done; the outcome is done when every band was, with the
// fallbacks of all. With a mirror, the rows above and below the handled ones (a few: the
// radius) are copied once the memory is had; each band copies its own rows as it finishes them.
template <typename Bytes, typename F>
Outcome runInBands(ThreadRequest request, int width, int height, int radius, Mirror mirror,
                   Bytes bytes, F band) {
  const Span ys = handled(height, radius);
  const bool any = ys.count > 0 && radius >= 0;
  mirror.stream = streams(static_cast<size_t>(width) * static_cast<size_t>(height));
  auto mirrorOuterRows = [&] {
    if (!mirror) return;
    const Band all{0, height, mirror};
    if (any) {
      all.mirrorRows(width, 0, ys.first);
      all.mirrorRows(width, ys.first + ys.count, height);
    } else {
      all.mirrorRows(width, 0, height);
    }
  };
  const BandPlan plan = any ? planBands(request, static_cast<size_t>(ys.count),
                                        static_cast<size_t>(width), kEnhanceMinPixels)
                            : BandPlan{1, 1, 1, request};
  if (plan.bands <= 1) {
    const Band all{0, height, mirror};
    Scratch memory;
    const uint64_t need = bytes(all);
    if (need > 0 && !memory.allocate(need)) return Outcome{false, 0};
    mirrorOuterRows();
    return band(all, memory);
  }
  const auto rows = static_cast<size_t>(ys.count);
  auto bandOf = [&](size_t b) {
    return Band{ys.first + static_cast<int64_t>(bandBegin(plan, b)),
                ys.first + static_cast<int64_t>(bandEnd(plan, b, rows)), mirror};
  };
  // The largest band's need serves every band (the last one may be shorter, and a band's
  // choices, such as the text's mean table, depend on its height).
  uint64_t most = 0;
  for (size_t b = 0; b < plan.bands; ++b) {
    const uint64_t need = bytes(bandOf(b));
    most = need > most ? need : most;
  }
  // Which bands failed, one bit each in words of 64: kept off the stack of small threads.
  Scratch marks;
  const size_t words = (plan.bands + 63) / 64;
  if (!marks.allocate(Scratch::bytesFor<std::atomic<uint64_t>>(words))) return Outcome{false, 0};
  std::atomic<uint64_t>* const failedBands = marks.take<std::atomic<uint64_t>>(words);
  for (size_t i = 0; i < words; ++i) new (&failedBands[i]) std::atomic<uint64_t>(0);
  // One block per thread, worker 0 (the caller) first: the others may be refused.
  Scratch memory[kMaxThreads];
  if (most > 0) {
    if (!memory[0].allocate(most)) return Outcome{false, 0};
    for (int t = 1; t < plan.threads; ++t) memory[t].allocate(most);
  }
  std::atomic<int64_t> fallbacks{0};
  std::atomic<size_t> failed{0};
  auto markFailed = [&](size_t b) {
    failed.fetch_add(1, std::memory_order_relaxed);
    failedBands[b / 64].fetch_or(uint64_t{1} << (b % 64), std::memory_order_relaxed);
  };
  auto run = [&](size_t b, int worker) {
    Scratch& own = memory[worker];
    if (most > 0 && !own.allocated()) {
      markFailed(b);
      return;
    }
    own.rewind();
    const Outcome o = band(bandOf(b), own);
    fallbacks.fetch_add(o.fallbacks, std::memory_order_relaxed);
    if (!o.done) markFailed(b);
  };
  mirrorOuterRows();
  runBands(plan, run);
  Outcome outcome{true, fallbacks.load()};
  if (failed.load() == 0) return outcome;
  for (size_t b = 0; b < plan.bands; ++b) {
    if ((failedBands[b / 64].load() >> (b % 64) & 1) == 0) continue;
    memory[0].rewind();
    const Outcome o = band(bandOf(b), memory[0]);
    outcome.fallbacks += o.fallbacks;
    if (!o.done) outcome.done = false;
  }
  return outcome;
}

}  // namespace kesta::enhance
