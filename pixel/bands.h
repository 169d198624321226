// Row bands on several threads: the one place where the library starts threads.
//
// A call plans its bands (planBands), then runs them (runPhases, or runBands for one phase):
// the runner starts its threads with pthread_create, works on the caller's thread too, hands
// bands out from an atomic counter (several per thread, so a slower core takes fewer) and joins
// every thread before it returns. Nothing survives the call, so calls on different pictures may
// run on many threads at once. Each band computes exactly what the single-threaded loop
// computes for its rows, so the result does not depend on the number of threads, the band
// height or the order bands finish in.
//
// How many threads: KESTA_THREADS=N (1..64, read once per call: the call's first plan reads it
// and carries it to the others) asks for exactly N whatever the picture's size, at most one per
// band; unset or not a number in range, the online cores, at most 8, and only from the method's
// picture size on, where threads save more than they cost. A thread that cannot be started
// leaves its bands to the others: fewer threads, the same result.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pixel/scratch.h"

namespace kesta {

// The most threads a call asks for when KESTA_THREADS is unset, and when it is set.
constexpr int kAutoThreads = 8;
constexpr int kMaxThreads = 64;

// Phases of one run: every band of a phase ends before any band of the next starts.
constexpr int kMaxPhases = 3;

// Each worker thread's stack: far above what a band needs (every band function keeps at most
// 8 KB, docs/design.md), whatever default the process set, small or large.
constexpr size_t kBandStackBytes = size_t{256} << 10;

// What KESTA_THREADS asks of one call: read once, as the call makes its first plan.
struct ThreadRequest {
  int threads;  // 1..64, or 0: the automatic mode
};

// Reads KESTA_THREADS: its number, or 0 when it is unset or not a number in 1..64.
ThreadRequest threadRequest();

struct BandPlan {
  int threads;            // threads that run the bands, the caller's included; 1 runs them in order
  size_t bandRows;        // rows (or other units) per band, the last band may be shorter
  size_t bands;           // ceil(rows / bandRows)
  ThreadRequest request;  // what the call asked for: its other plans are made from it
};

// The plan for `rows` rows of `width` pixels each, in bands whose height is a multiple of
// `unit` rows (the height a kernel carries side by side). `minPixels` is the method's picture
// size below which the automatic mode keeps to one thread. One thread and no band hook give one
// band of all rows: the single-threaded path as it always was. The first form reads
// KESTA_THREADS: a call's first plan; a call's further plans pass `first.request`.
BandPlan planBands(size_t rows, size_t width, size_t minPixels, size_t unit = 1);
BandPlan planBands(ThreadRequest request, size_t rows, size_t width, size_t minPixels,
                   size_t unit = 1);

// The same with bands of one unit each, for a wavefront in which every band follows the one
// above it a few pixels behind: a taller band would hold the next one back for its whole height.
// The automatic mode gives a wavefront at most 4 threads.
BandPlan planWavefront(size_t rows, size_t width, size_t minPixels, size_t unit);

// The bands of a run of several phases, on up to `threads` threads (more than the bands of its
// largest phase are not started).
struct PhasePlan {
  int threads;
  int phases;
  size_t bands[kMaxPhases];
};

// `phases` phases, each of the bands of `plan`.
inline PhasePlan phasesOf(const BandPlan& plan, int phases) {
  PhasePlan p{plan.threads, phases, {}};
  for (int i = 0; i < phases && i < kMaxPhases; ++i) p.bands[i] = plan.bands;
  return p;
}

namespace band_detail {
using BandFn = void (*)(void* f, int phase, size_t band, int worker);
// The runner itself, over a type-erased band function; runPhases is its typed face.
void run(const PhasePlan& plan, BandFn fn, void* f);
}  // namespace band_detail

// Runs f(phase, band, worker) for every band of every phase of `plan`; worker is 0 for the
// caller's thread and below plan.threads for the others, so per-thread scratch can be indexed
// by it. Returns when every band has run and every thread has been joined. f's address goes to
// the runner: where the same function also runs a one-band loop, capture its sizes by value,
// or GCC may keep them in memory in that loop as well (the dither lost 2 % so).
template <typename F>
void runPhases(const PhasePlan& plan, F&& f) {
  using Fn = std::remove_reference_t<F>;
  auto call = [](void* c, int phase, size_t band, int worker) {
    (*static_cast<Fn*>(c))(phase, band, worker);
  };
  band_detail::run(plan, call, const_cast<void*>(static_cast<const void*>(&f)));
}

// One phase of the bands of `plan`: f(band, worker).
template <typename F>
void runBands(const BandPlan& plan, F&& f) {
  runPhases(phasesOf(plan, 1), [&f](int, size_t band, int worker) { f(band, worker); });
}

// The first row of band b and the row after its last, under `plan` for `rows` rows.
inline size_t bandBegin(const BandPlan& plan, size_t b) { return b * plan.bandRows; }
inline size_t bandEnd(const BandPlan& plan, size_t b, size_t rows) {
  const size_t end = (b + 1) * plan.bandRows;
  return end < rows ? end : rows;
}

// Runs f(y0, y1) for the rows [y0, y1) of every band of `plan` over `rows` rows; one band runs
// on the caller's thread alone.
template <typename F>
void runRowBands(const BandPlan& plan, size_t rows, F&& f) {
  if (plan.bands <= 1) {
    f(size_t{0}, rows);
    return;
  }
  runBands(plan, [&](size_t b, int) { f(bandBegin(plan, b), bandEnd(plan, b, rows)); });
}

// For filters that work in place and whose bands read rows next to them that the neighbouring
// bands overwrite (relief, strokes): phase 0 copies, for every band, the `kRows` rows
// rowOf(y0, y1, i) (a row index, or `rows` for none) while every row still holds its entry
// words; phase 1 runs run(y0, y1, saved, worker), with the band's own copies at saved + i * width.
// `saved` holds savedRowsWords<kRows>(plan, width) words; each band's copies are its own.
template <size_t kRows>
size_t savedRowsWords(const BandPlan& plan, size_t width) {
  return kRows * width * plan.bands;
}

template <size_t kRows, typename RowOf, typename Run>
void saveRowsThenRun(const BandPlan& plan, const int32_t* pixels, size_t width, size_t rows,
                     int32_t* saved, RowOf&& rowOf, Run&& run) {
  runPhases(phasesOf(plan, 2), [&](int phase, size_t band, int worker) {
    const size_t y0 = bandBegin(plan, band), y1 = bandEnd(plan, band, rows);
    int32_t* const own = saved + kRows * width * band;
    if (phase == 0) {
      for (size_t i = 0; i < kRows; ++i) {
        const size_t y = rowOf(y0, y1, i);
        if (y < rows) std::memcpy(own + i * width, pixels + y * width, width * sizeof(int32_t));
      }
      return;
    }
    run(y0, y1, own, worker);
  });
}

// How far each band of a wavefront has got, for a band that follows the one above it: the
// leader publishes, the follower waits. A wait spins (the leader is usually a few microseconds
// ahead), then yields its core, which the leader may need when threads outnumber free cores.
class Wavefront {
 public:
  Wavefront() = default;
  Wavefront(const Wavefront&) = delete;
  Wavefront& operator=(const Wavefront&) = delete;

  // One counter per band, all 0. False when the memory cannot be had.
  bool allocate(size_t bands);
  // Band b has got to `value` (release); values only grow.
  void publish(size_t band, size_t value);
  // Returns once band b has got to `target` or beyond (acquire).
  void waitFor(size_t band, size_t target);

 private:
  struct alignas(64) Slot {  // a line each: the leader writes its own, one follower polls it
    std::atomic<size_t> value;
  };
  Scratch memory_;
  Slot* slots_ = nullptr;
};

// Test hooks, process-wide; 0 restores the default.
// Every plan uses bands of this many rows, even on one thread (units are ignored).
void setBandRowsForTesting(size_t rows);
// Thread starts fail from the n-th start of each run on (1: every start fails).
void setFailedStartsForTesting(int fromStart);
// Workers measure the stack their bands use (the deepest so far, from 0 at each call of the
// setter); 0 where the libc cannot say where a stack lies.
void setStackProbeForTesting(bool on);
size_t deepestWorkerStackForTesting();

}  // namespace kesta
