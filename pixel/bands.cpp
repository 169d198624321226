#include "pixel/bands.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "pixel/mirror.h"

namespace kesta {
namespace {

// Test hooks only; every call reads them, none writes them.
std::atomic<size_t> forcedBandRows{0};
std::atomic<int> failedStartsFrom{0};
std::atomic<bool> probeStacks{false};
std::atomic<size_t> deepestStack{0};

// Bands per thread in the automatic plan: enough that a thread on a slower core takes fewer,
// few enough that each band's own start (boundary rows, window sums) stays small.
constexpr size_t kBandsPerThread = 4;

// Polls of a wavefront's leader before the follower yields: tens of microseconds, far longer
// than the leader takes for a stretch of its band.
constexpr int kSpins = 4096;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#endif
}

// The most threads the automatic mode gives a wavefront.
constexpr int kWavefrontAutoThreads = 4;

int onlineCores() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  if (n < 1) return 1;
  return n > kAutoThreads ? kAutoThreads : static_cast<int>(n);
}

// One counter of a phase, on a cache line of its own: every thread bumps them, and a line
// shared with another phase's counter or the lock would bounce between cores at each band.
struct alignas(64) Counter {
  std::atomic<size_t> value;
};

struct Run {
  const PhasePlan* plan;
  band_detail::BandFn fn;
  void* f;
  Counter next[kMaxPhases];  // the next band to hand out
  Counter done[kMaxPhases];  // bands finished
  // Waiting for the end of a phase: rare (once per phase and thread), so a lock is cheap.
  pthread_mutex_t mutex;
  pthread_cond_t phaseEnded;
};

struct Worker {
  Run* run;
  int index;
};

void waitForPhase(Run& run, int phase) {
  const size_t bands = run.plan->bands[phase];
  std::atomic<size_t>& done = run.done[phase].value;
  if (done.load(std::memory_order_acquire) == bands) return;
  pthread_mutex_lock(&run.mutex);
  while (done.load(std::memory_order_acquire) != bands) {
    pthread_cond_wait(&run.phaseEnded, &run.mutex);
  }
  pthread_mutex_unlock(&run.mutex);
}

void work(Run& run, int worker) {
  const PhasePlan& p = *run.plan;
  for (int phase = 0; phase < p.phases; ++phase) {
    if (phase > 0) waitForPhase(run, phase - 1);
    for (;;) {
      const size_t band = run.next[phase].value.fetch_add(1, std::memory_order_relaxed);
      if (band >= p.bands[phase]) break;
      run.fn(run.f, phase, band, worker);
      fenceStreams();  // what the band streamed, before the count that publishes it
      if (run.done[phase].value.fetch_add(1, std::memory_order_acq_rel) + 1 == p.bands[phase] &&
          phase + 1 < p.phases) {
        // The last band of a phase wakes the threads waiting for the next one; the count was
        // raised before the lock is taken, so a thread that checks it under the lock either
        // sees it or is already waiting.
        pthread_mutex_lock(&run.mutex);
        pthread_cond_broadcast(&run.phaseEnded);
        pthread_mutex_unlock(&run.mutex);
      }
    }
  }
}

// "kesta-band-" and up to two digits: within the 15 characters Linux and bionic allow.
void nameThread(int index) {
  char name[16] = "kesta-band-";
  size_t at = 11;
  if (index >= 10) name[at++] = static_cast<char>('0' + index / 10 % 10);
  name[at++] = static_cast<char>('0' + index % 10);
  name[at] = '\0';
  // A name is for debuggers and profilers only; a refusal changes nothing.
  pthread_setname_np(pthread_self(), name);
}

// The stack probe of the tests: the worker's stack below its first frame is painted before the
// bands run and read after them; the deepest byte changed is the most the bands used. Off the
// sanitizers, which would see stale frames read.
constexpr unsigned char kPaint = 0xA5;
constexpr size_t kProbedBytes = size_t{64} << 10;
constexpr size_t kProbeMargin = 1024;  // this frame and the memset below it

struct StackProbe {
  unsigned char* low;  // the painted bytes: [low, top)
  unsigned char* top;
};

#if defined(__clang__) || defined(__GNUC__)
#define KESTA_UNSANITIZED __attribute__((noinline, no_sanitize_address, no_sanitize_thread))
#else
#define KESTA_UNSANITIZED
#endif

KESTA_UNSANITIZED StackProbe paintStack() {
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return StackProbe{nullptr, nullptr};
  void* base = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &base, &size) == 0;
  pthread_attr_destroy(&attr);
  // The lowest page may be the guard, whatever the libc reports.
  const uintptr_t bottom = reinterpret_cast<uintptr_t>(base) + 4096;
  if (!known || here < bottom + kProbeMargin) return StackProbe{nullptr, nullptr};
  const uintptr_t top = here - kProbeMargin;
  const uintptr_t low = top - bottom > kProbedBytes ? top - kProbedBytes : bottom;
  for (volatile unsigned char* p = reinterpret_cast<unsigned char*>(low);
       p < reinterpret_cast<unsigned char*>(top); ++p) {
    *p = kPaint;
  }
  return StackProbe{reinterpret_cast<unsigned char*>(low), reinterpret_cast<unsigned char*>(top)};
}

KESTA_UNSANITIZED void readStack(const StackProbe& probe) {
  if (probe.low == nullptr) return;
  const volatile unsigned char* p = probe.low;
  while (p < probe.top && *p == kPaint) ++p;
  // From the first frame: the margin is counted as used.
  const size_t used = static_cast<size_t>(probe.top - p) + kProbeMargin;
  size_t seen = deepestStack.load(std::memory_order_relaxed);
  while (used > seen && !deepestStack.compare_exchange_weak(seen, used)) {
  }
}

void* threadMain(void* arg) {
  Worker* w = static_cast<Worker*>(arg);
  const bool probe = probeStacks.load(std::memory_order_relaxed);
  const StackProbe painted = probe ? paintStack() : StackProbe{nullptr, nullptr};
  nameThread(w->index);
  work(*w->run, w->index);
  if (probe) readStack(painted);
  return nullptr;
}

// Starts a worker on a stack of kBandStackBytes; false when it cannot be started.
bool startThread(pthread_t* id, Worker* worker) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const bool started = pthread_attr_setstacksize(&attr, kBandStackBytes) == 0 &&
                       pthread_create(id, &attr, threadMain, worker) == 0;
  pthread_attr_destroy(&attr);
  return started;
}

}  // namespace

ThreadRequest threadRequest() {
  const char* v = std::getenv("KESTA_THREADS");
  if (v == nullptr || *v == '\0') return ThreadRequest{0};
  int n = 0;
  for (; *v != '\0'; ++v) {
    if (*v < '0' || *v > '9') return ThreadRequest{0};
    n = n * 10 + (*v - '0');
    if (n > kMaxThreads) return ThreadRequest{0};
  }
  return ThreadRequest{n >= 1 ? n : 0};
}

namespace {

BandPlan makePlan(ThreadRequest request, size_t rows, size_t width, size_t minPixels, size_t unit,
                  bool wavefront) {
  BandPlan plan{1, rows > 0 ? rows : 1, 1, request};
  const size_t forced = forcedBandRows.load(std::memory_order_relaxed);
  int threads = request.threads;
  if (threads == 0) {
    // Automatic: one thread below the method's size (threads cost more than they save there),
    // and no thread started just to learn the core count on small pictures.
    threads = rows * width < minPixels ? 1 : onlineCores();
    // A wavefront runs at the pace of its slowest thread, and a thread the scheduler takes away
    // stalls every band behind it: measured on a shared machine, 8 threads lost to 4 as often
    // as they won.
    if (wavefront && threads > kWavefrontAutoThreads) threads = kWavefrontAutoThreads;
  }
  if (forced > 0) {
    plan.bandRows = forced;
  } else if (threads > 1 && wavefront) {
    plan.bandRows = unit > 0 ? unit : 1;
  } else if (threads > 1) {
    const size_t u = unit > 0 ? unit : 1;
    const size_t perBand = (rows + kBandsPerThread * static_cast<size_t>(threads) - 1) /
                           (kBandsPerThread * static_cast<size_t>(threads));
    plan.bandRows = (perBand + u - 1) / u * u;
    if (plan.bandRows == 0) plan.bandRows = u;
  }
  plan.bands = rows == 0 ? 1 : (rows + plan.bandRows - 1) / plan.bandRows;
  plan.threads = static_cast<size_t>(threads) < plan.bands ? threads
                                                           : static_cast<int>(plan.bands);
  return plan;
}

}  // namespace

BandPlan planBands(size_t rows, size_t width, size_t minPixels, size_t unit) {
  return makePlan(threadRequest(), rows, width, minPixels, unit, false);
}

BandPlan planBands(ThreadRequest request, size_t rows, size_t width, size_t minPixels,
                   size_t unit) {
  return makePlan(request, rows, width, minPixels, unit, false);
}

BandPlan planWavefront(size_t rows, size_t width, size_t minPixels, size_t unit) {
  return makePlan(threadRequest(), rows, width, minPixels, unit, true);
}

namespace band_detail {

void run(const PhasePlan& plan, BandFn fn, void* f) {
  size_t most = 0;
  for (int p = 0; p < plan.phases; ++p) most = plan.bands[p] > most ? plan.bands[p] : most;
  int threads = plan.threads;
  if (threads > kMaxThreads) threads = kMaxThreads;
  if (static_cast<size_t>(threads) > most) threads = static_cast<int>(most);
  if (threads <= 1) {
    for (int p = 0; p < plan.phases; ++p) {
      for (size_t b = 0; b < plan.bands[p]; ++b) fn(f, p, b, 0);
    }
    return;
  }

  Run run;
  run.plan = &plan;
  run.fn = fn;
  run.f = f;
  for (int p = 0; p < kMaxPhases; ++p) {
    run.next[p].value.store(0, std::memory_order_relaxed);
    run.done[p].value.store(0, std::memory_order_relaxed);
  }
  pthread_mutex_init(&run.mutex, nullptr);
  pthread_cond_init(&run.phaseEnded, nullptr);

  pthread_t ids[kMaxThreads];
  Worker workers[kMaxThreads];
  bool started[kMaxThreads] = {};
  const int failFrom = failedStartsFrom.load(std::memory_order_relaxed);
  for (int i = 1; i < threads; ++i) {
    workers[i] = Worker{&run, i};
    // A thread that does not start leaves its share to the others.
    if (failFrom > 0 && i >= failFrom) continue;
    started[i] = startThread(&ids[i], &workers[i]);
  }
  work(run, 0);
  for (int i = 1; i < threads; ++i) {
    if (started[i]) pthread_join(ids[i], nullptr);
  }
  pthread_cond_destroy(&run.phaseEnded);
  pthread_mutex_destroy(&run.mutex);
}

}  // namespace band_detail

bool Wavefront::allocate(size_t bands) {
  if (!memory_.allocate(Scratch::bytesFor<Slot>(bands))) return false;
  slots_ = memory_.take<Slot>(bands);
  for (size_t b = 0; b < bands; ++b) new (&slots_[b].value) std::atomic<size_t>(0);
  return true;
}

void Wavefront::publish(size_t band, size_t value) {
  slots_[band].value.store(value, std::memory_order_release);
}

void Wavefront::waitFor(size_t band, size_t target) {
  // Measured: sleeping on a condition variable and waking at each publication costs more than
  // it saves (a wake-up takes longer than a stretch), so the follower spins, then yields its
  // core to whichever thread the scheduler prefers, the leader among them.
  const std::atomic<size_t>& v = slots_[band].value;
  for (int spin = 0; v.load(std::memory_order_acquire) < target; ++spin) {
    if (spin < kSpins) {
      relax();
    } else {
      sched_yield();
    }
  }
}

void setBandRowsForTesting(size_t rows) { forcedBandRows.store(rows, std::memory_order_relaxed); }

void setFailedStartsForTesting(int fromStart) {
  failedStartsFrom.store(fromStart, std::memory_order_relaxed);
}

void setStackProbeForTesting(bool on) {
  deepestStack.store(0, std::memory_order_relaxed);
  probeStacks.store(on, std::memory_order_relaxed);
}

size_t deepestWorkerStackForTesting() { return deepestStack.load(std::memory_order_relaxed); }

}  // namespace kesta
