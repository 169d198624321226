// Row bands on several threads: the one place where the library starts threads.
//
// A call plans its bands (planBands), then runs them (runBands): the runner starts its threads
// with pthread_create, works on the caller's thread too, hands bands out from an atomic counter
// (several per thread, so a slower core takes fewer) and joins every thread before it returns.
// Nothing survives the call, so calls on different pictures may run on many threads at once.
// Each band computes exactly what the single-threaded loop computes for its rows, so the result
// does not depend on the number of threads, the band height or the order bands finish in.
//
// How many threads: KESTA_THREADS=N (1..64, read at each call) asks for exactly N whatever the
// picture's size, at most one per band; unset or not a number in range, the online cores, at
// most 8, and only from the method's picture size on, where threads save more than they cost.
// A thread that cannot be started leaves its bands to the others: fewer threads, the same result.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pixel/scratch.h"

namespace kesta {

// The most threads a call asks for when KESTA_THREADS is unset, and when it is set.
constexpr int kAutoThreads = 8;
constexpr int kMaxThreads = 64;

// Phases of one run: every band of a phase ends before any band of the next starts.
constexpr int kMaxPhases = 3;

struct BandPlan {
  int threads;      // threads that run the bands, the caller's included; 1 runs them in order
  size_t bandRows;  // rows (or other units) per band, the last band may be shorter
  size_t bands;     // ceil(rows / bandRows)
};

// The plan for `rows` rows of `width` pixels each, in bands whose height is a multiple of
// `unit` rows (the height a kernel carries side by side). `minPixels` is the method's picture
// size below which the automatic mode keeps to one thread. One thread and no band hook give one
// band of all rows: the single-threaded path as it always was.
BandPlan planBands(size_t rows, size_t width, size_t minPixels, size_t unit = 1);

// The same with bands of one unit each, for a wavefront in which every band follows the one
// above it a few pixels behind: a taller band would hold the next one back for its whole height.
// The automatic mode gives a wavefront at most 4 threads.
BandPlan planWavefront(size_t rows, size_t width, size_t minPixels, size_t unit);

// What a run does: run(context, phase, band, worker) for every band of every phase; worker is
// 0 for the caller's thread and below plan.threads for the others, so per-thread scratch can be
// indexed by it.
struct BandWork {
  void (*run)(void* context, int phase, size_t band, int worker);
  void* context;
  int phases;
  size_t bands[kMaxPhases];
};

// Runs `work` on up to `threads` threads (more than the bands of its largest phase are not
// started). Returns when every band has run and every thread has been joined.
void runBands(const BandWork& work, int threads);

// One phase of bands: f(band, worker), f callable as void(size_t, int).
template <typename F>
void runBands(size_t bands, int threads, F& f) {
  BandWork work;
  work.run = [](void* context, int, size_t band, int worker) {
    (*static_cast<F*>(context))(band, worker);
  };
  work.context = &f;
  work.phases = 1;
  work.bands[0] = bands;
  runBands(work, threads);
}

// Runs f(y0, y1) for the rows [y0, y1) of every band of `plan` over `rows` rows; one band runs
// on the caller's thread alone.
template <typename F>
void runRowBands(const BandPlan& plan, size_t rows, F&& f) {
  if (plan.bands <= 1) {
    f(size_t{0}, rows);
    return;
  }
  auto band = [&](size_t b, int) {
    const size_t y0 = b * plan.bandRows;
    const size_t y1 = y0 + plan.bandRows < rows ? y0 + plan.bandRows : rows;
    f(y0, y1);
  };
  runBands(plan.bands, plan.threads, band);
}

// The first row of band b and the row after its last, under `plan` for `rows` rows.
inline size_t bandBegin(const BandPlan& plan, size_t b) { return b * plan.bandRows; }
inline size_t bandEnd(const BandPlan& plan, size_t b, size_t rows) {
  const size_t end = (b + 1) * plan.bandRows;
  return end < rows ? end : rows;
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

// The thread count KESTA_THREADS asks for, or 0 when it is unset or not a number in 1..64.
int requestedThreads();

// Test hooks, process-wide; 0 restores the default.
// Every plan uses bands of this many rows, even on one thread (units are ignored).
void setBandRowsForTesting(size_t rows);
// Thread starts fail from the n-th start of each run on (1: every start fails).
void setFailedStartsForTesting(int fromStart);

}  // namespace kesta
