// The band runner, and every native method in bands: bit for bit what one thread gives, at
// any thread count and band height, when threads fail to start, and from many callers at once.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <string>
#include <random>
#include <thread>
#include <vector>

#include "enhance/enhance_bands.h"
#include "enhance/enhance_drivers.h"
#include "enhance/image_enhance.h"
#include "enhance/word_enhance.h"
#include "filters/point.h"
#include "filters/relief.h"
#include "filters/sketch.h"
#include "filters/strokes.h"
#include "jni/bitmap_jni.h"
#include "raster/dither.h"
#include "pixel/bands.h"
#include "pixel/scratch.h"
#include "tests/support/methods.h"
#include "tests/support/pictures.h"
#include "tests/reference/enhance_ref.h"
#include "tests/reference/neighbour_ref.h"

namespace kesta::test {
namespace {

// KESTA_THREADS and the runner's hooks for one scope; the previous values come back after it.
class ThreadSettings {
 public:
  // threads: the KESTA_THREADS text, null to unset it.
  ThreadSettings(const char* threads, size_t bandRows = 0, int failedStartsFrom = 0) {
    const char* old = std::getenv("KESTA_THREADS");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    if (threads == nullptr) {
      unsetenv("KESTA_THREADS");
    } else {
      setenv("KESTA_THREADS", threads, 1);
    }
    setBandRowsForTesting(bandRows);
    setFailedStartsForTesting(failedStartsFrom);
  }
  ~ThreadSettings() {
    if (hadOld_) {
      setenv("KESTA_THREADS", old_.c_str(), 1);
    } else {
      unsetenv("KESTA_THREADS");
    }
    setBandRowsForTesting(0);
    setFailedStartsForTesting(0);
  }
  ThreadSettings(const ThreadSettings&) = delete;
  ThreadSettings& operator=(const ThreadSettings&) = delete;

 private:
  bool hadOld_ = false;
  std::string old_;
};

TEST(Bands, KestaThreadsIsReadAsANumberInOneTo64OrIgnored) {
  const struct {
    const char* text;
    int threads;
  } cases[] = {{nullptr, 0}, {"", 0},   {"1", 1},    {"4", 4},    {"08", 8},  {"64", 64},
               {"65", 0},    {"0", 0},  {"-2", 0},   {"+2", 0},   {" 2", 0},  {"2 ", 0},
               {"2x", 0},    {"x", 0},  {"4.0", 0},  {"99999999999999999999", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "unset" : c.text);
    ThreadSettings settings(c.text);
    EXPECT_EQ(threadRequest().threads, c.threads);
  }
}

TEST(Bands, APlanAsksForTheRequestedThreadsOrOneBelowTheMethodsSize) {
  const struct {
    const char* threads;
    size_t rows, width, minPixels, unit;
    int expectThreads;  // -1: automatic, between 1 and 8
    size_t expectBands;  // 0: at least the threads
  } cases[] = {
      {"1", 3000, 4000, 0, 1, 1, 1},        // one thread is one band, as ever
      {"4", 3000, 4000, 1u << 30, 1, 4, 0},  // a requested count ignores the size
      {"8", 9, 5, 1u << 30, 1, 8, 9},        // any picture of more bands than threads
      {"8", 3, 5, 0, 1, 3, 3},               // no thread without a band
      {"64", 3000, 10, 0, 1, 64, 0},
      {"4", 40, 10, 0, 16, 3, 3},            // bands of whole units
      {nullptr, 512, 384, 384 * 512 + 1, 1, 1, 1},  // below the method's size: one thread
      {"bad", 512, 384, 384 * 512 + 1, 1, 1, 1},
      {nullptr, 3000, 4000, 384 * 512, 1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.threads == nullptr ? "unset" : c.threads) + " " +
                 std::to_string(c.rows) + " rows, unit " + std::to_string(c.unit));
    ThreadSettings settings(c.threads);
    const BandPlan plan = planBands(c.rows, c.width, c.minPixels, c.unit);
    if (c.expectThreads > 0) {
      EXPECT_EQ(plan.threads, c.expectThreads);
    } else {
      EXPECT_GE(plan.threads, 1);
      EXPECT_LE(plan.threads, kAutoThreads);
      EXPECT_EQ(plan.threads, std::min<int>(kAutoThreads, static_cast<int>(std::max(
                                  1u, std::thread::hardware_concurrency()))));
    }
    if (c.expectBands > 0) {
      EXPECT_EQ(plan.bands, c.expectBands);
    } else {
      EXPECT_GE(plan.bands, static_cast<size_t>(plan.threads));
    }
    EXPECT_EQ(plan.bandRows % c.unit, 0u);
    EXPECT_EQ((c.rows + plan.bandRows - 1) / plan.bandRows, plan.bands);
  }
  ThreadSettings forced("3", 7);
  const BandPlan plan = planBands(100, 10, 0, 16);
  EXPECT_EQ(plan.bandRows, 7u);
  EXPECT_EQ(plan.bands, 15u);
  EXPECT_EQ(plan.threads, 3);
}

// A run of three phases that records which worker ran each band and checks, in each band, that
// the phase before has ended.
TEST(Bands, EveryBandRunsOnceAndEveryPhaseEndsBeforeTheNext) {
  const struct {
    int threads, failFrom;
  } cases[] = {{1, 0}, {2, 0}, {5, 0}, {8, 0}, {64, 0}, {8, 1}, {8, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, starts failing from " +
                 std::to_string(c.failFrom));
    ThreadSettings settings(nullptr, 0, c.failFrom);
    const PhasePlan plan{c.threads, kMaxPhases, {37, 1, 200}};
    std::vector<std::atomic<int>> runs[kMaxPhases];
    std::atomic<size_t> ended[kMaxPhases];
    for (int p = 0; p < kMaxPhases; ++p) {
      runs[p] = std::vector<std::atomic<int>>(plan.bands[p]);
      ended[p] = 0;
    }
    std::atomic<int> badWorker{0};
    std::atomic<int> early{0};
    runPhases(plan, [&](int phase, size_t band, int worker) {
      if (worker < 0 || worker >= c.threads) badWorker.fetch_add(1);
      if (phase > 0 && ended[phase - 1].load() != plan.bands[phase - 1]) early.fetch_add(1);
      runs[phase][band].fetch_add(1);
      ended[phase].fetch_add(1);
    });
    for (int p = 0; p < kMaxPhases; ++p) {
      for (size_t b = 0; b < plan.bands[p]; ++b) EXPECT_EQ(runs[p][b].load(), 1) << p << " " << b;
    }
    EXPECT_EQ(badWorker.load(), 0);
    EXPECT_EQ(early.load(), 0);
  }
}

// Bands that each wait until `threads` bands run at the same time: only as many threads as
// asked for, started at once, get through; a failed start leaves them to the caller alone.
TEST(Bands, TheRequestedThreadsRunAtOnceAndFailedStartsLeaveTheirBandsToTheOthers) {
  for (int threads : {2, 4, 8}) {
    SCOPED_TRACE(threads);
    std::atomic<int> inside{0};
    std::atomic<int> timedOut{0};
    std::vector<int> workerOf(static_cast<size_t>(threads), -1);
    auto band = [&](size_t b, int worker) {
      workerOf[b] = worker;
      inside.fetch_add(1);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (inside.load() < threads) {
        if (std::chrono::steady_clock::now() > until) {
          timedOut.fetch_add(1);
          return;
        }
        std::this_thread::yield();
      }
    };
    runPhases(PhasePlan{threads, 1, {static_cast<size_t>(threads)}},
              [&](int, size_t b, int worker) { band(b, worker); });
    EXPECT_EQ(timedOut.load(), 0);
    std::vector<int> sorted = workerOf;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < threads; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], i);
  }
  ThreadSettings settings(nullptr, 0, 1);
  std::vector<int> workerOf(16, -1);
  auto band = [&](size_t b, int worker) { workerOf[b] = worker; };
  runPhases(PhasePlan{8, 1, {workerOf.size()}},
            [&](int, size_t b, int worker) { band(b, worker); });
  for (int w : workerOf) EXPECT_EQ(w, 0);
}

#if defined(__GLIBC__)
// The process's default thread stack set to `bytes` for one scope (glibc only: bionic has no
// default to set); the previous default comes back after it.
class DefaultStack {
 public:
  explicit DefaultStack(size_t bytes) {
    saved_ = pthread_getattr_default_np(&old_) == 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    set_ = pthread_attr_setstacksize(&attr, bytes) == 0 && pthread_setattr_default_np(&attr) == 0;
    pthread_attr_destroy(&attr);
  }
  ~DefaultStack() {
    if (saved_) {
      pthread_setattr_default_np(&old_);
      pthread_attr_destroy(&old_);
    }
  }
  DefaultStack(const DefaultStack&) = delete;
  DefaultStack& operator=(const DefaultStack&) = delete;
  bool set() const { return set_ && saved_; }

 private:
  pthread_attr_t old_;
  bool saved_ = false;
  bool set_ = false;
};

// f() on a thread started with the process's default attributes; false when none started.
template <typename F>
bool onDefaultThread(F f) {
  pthread_t id;
  auto main = [](void* arg) -> void* {
    (*static_cast<F*>(arg))();
    return nullptr;
  };
  if (pthread_create(&id, nullptr, main, &f) != 0) return false;
  pthread_join(id, nullptr);
  return true;
}

constexpr size_t kSixteenKiB = 16 << 10;

// A 16 KiB default, or the libc's least where that is more (arm64 glibc: 128 KiB).
size_t smallStack() {
  const long least = sysconf(_SC_THREAD_STACK_MIN);
  return least > 0 && static_cast<size_t>(least) > kSixteenKiB ? static_cast<size_t>(least)
                                                              : kSixteenKiB;
}

// Workers keep their own stack size and carry their names, whatever default the process set.
TEST(Bands, WorkersAreNamedAndKeepTheirStackWhateverTheDefault) {
  DefaultStack small(smallStack());
  ASSERT_TRUE(small.set());
  std::vector<std::string> names(8);
  std::vector<size_t> stacks(8, 0);
  std::atomic<int> inside{0};
  runPhases(PhasePlan{8, 1, {8}}, [&](int, size_t, int worker) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    pthread_attr_t attr;
    size_t bytes = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &bytes);
      pthread_attr_destroy(&attr);
    }
    names[static_cast<size_t>(worker)] = name;
    stacks[static_cast<size_t>(worker)] = bytes;
    // Every band waits for the others (20 s at most), so each of the eight runs on a thread of
    // its own.
    inside.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (inside.load() < 8 && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
  });
  for (int worker = 1; worker < 8; ++worker) {
    SCOPED_TRACE(worker);
    EXPECT_EQ(names[static_cast<size_t>(worker)], "kesta-band-" + std::to_string(worker));
    EXPECT_GE(stacks[static_cast<size_t>(worker)], kBandStackBytes);
  }
  // Two digits still fit the 15 characters a thread name may have.
  std::vector<std::string> wide(64);
  runPhases(PhasePlan{64, 1, {64}}, [&](int, size_t, int worker) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    wide[static_cast<size_t>(worker)] = name;
  });
  for (int worker = 1; worker < 64; ++worker) {
    if (wide[static_cast<size_t>(worker)].empty()) continue;  // a worker that took no band
    EXPECT_EQ(wide[static_cast<size_t>(worker)], "kesta-band-" + std::to_string(worker));
  }
}
#endif

// The n-th scratch allocation of a scope refused (pixel/scratch.h); every later one is had.
class RefusedAllocation {
 public:
  explicit RefusedAllocation(uint64_t n) { setFailedAllocationForTesting(n); }
  ~RefusedAllocation() { setFailedAllocationForTesting(0); }
  RefusedAllocation(const RefusedAllocation&) = delete;
  RefusedAllocation& operator=(const RefusedAllocation&) = delete;
};

// Pictures of odd sizes; the larger one gives the packer (32 KB of dot bytes a unit) bands too.
struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{37, 29}, {131, 77}, {301, 251}};

Outcome singleThreaded(const Method& m, const Call& call) {
  ThreadSettings one("1");
  FakeVm vm(BufferMode::kCopies);
  return m.run(vm, call);
}

TEST(Bands, EveryMethodGivesOneThreadsBitsAtOneToEightThreadsAndAnyBandHeight) {
  const size_t heights[] = {0, 1, 2, 3, 7, 64};  // 0: the method's own
  for (const Method& m : allMethods()) {
    for (Size size : kSizes) {
      const Call call = m.example(size.width, size.height, 7);
      const Outcome expected = singleThreaded(m, call);
      EXPECT_TRUE(expected == m.direct(call)) << m.name;
      for (int threads = 1; threads <= 8; ++threads) {
        for (size_t rows : heights) {
          SCOPED_TRACE(m.name + " " + std::to_string(size.width) + "x" +
                       std::to_string(size.height) + ", " + std::to_string(threads) +
                       " threads, bands of " + std::to_string(rows));
          const std::string text = std::to_string(threads);
          ThreadSettings settings(text.c_str(), rows);
          for (BufferMode mode : {BufferMode::kCopies, BufferMode::kOwnStorage}) {
            FakeVm vm(mode);
            EXPECT_TRUE(m.run(vm, call) == expected);
            EXPECT_FALSE(vm.exceptionPending());
            // Above all: no JNI call from a worker, none inside the critical region.
            EXPECT_TRUE(vm.violations().empty()) << vm.violations().front();
          }
        }
      }
    }
  }
}

// A filter given a second destination writes there every word of the picture that holds its
// result, at any thread count and band height, and changes no bit of its own buffers. The
// second destination starts as garbage, so a row a band forgets to copy shows.
struct MirroredFilter {
  std::string name;
  // Runs the filter on (first, second), with `mirror` null or beside the result.
  std::function<bool(std::vector<int32_t>& first, std::vector<int32_t>& second, int width,
                     int height, int32_t* mirror)>
      run;
  bool resultInSecond;
};

std::vector<MirroredFilter> mirroredFilters() {
  using V = std::vector<int32_t>;
  std::vector<MirroredFilter> all = {
      {"gray",
       [](V& p, V&, int w, int h, int32_t* m) {
         convertGrayMirrored(p.data(), p.data(), w, h, m);
         return true;
       },
       false},
      {"single",
       [](V& p, V&, int w, int h, int32_t* m) {
         convertSingleMirrored(p.data(), w, h, m);
         return true;
       },
       false},
      {"ink",
       [](V& p, V&, int w, int h, int32_t* m) {
         convertInkMirrored(p.data(), w, h, m);
         return true;
       },
       false},
      {"negative",
       [](V& p, V&, int w, int h, int32_t* m) {
         convertNegativeMirrored(p.data(), w, h, m);
         return true;
       },
       false},
      {"relief",
       [](V& p, V&, int w, int h, int32_t* m) { return convertReliefMirrored(p.data(), w, h, m); },
       false},
      {"dither",
       [](V& p, V&, int w, int h, int32_t* m) {
         doDitherMirrored(p.data(), w, h, m);
         return true;
       },
       false},
      {"sketch",
       [](V& p, V& s, int w, int h, int32_t* m) {
         return convertSketchMirrored(s.data(), p.data(), w, h, m);
       },
       true},
  };
  for (bool bright : {true, false}) {
    all.push_back({std::string("strokes ") + (bright ? "bright" : "dark"),
                   [bright](V& p, V& s, int w, int h, int32_t* m) {
                     return convertStrokesMirrored(p.data(), s.data(), w, h, bright, m);
                   },
                   true});
  }
  for (int radius : {0, 1, 3, 40}) {
    for (int maxGain : {4, 1000}) {
      const std::string at = " r" + std::to_string(radius) + " g" + std::to_string(maxGain);
      all.push_back({"word" + at,
                     [=](V& src, V& dst, int w, int h, int32_t* m) {
                       return wordEnhanceMirrored(src.data(), dst.data(), w, h, radius, maxGain, m);
                     },
                     true});
      all.push_back({"image" + at,
                     [=](V& src, V& dst, int w, int h, int32_t* m) {
                       return imageEnhanceMirrored(src.data(), dst.data(), w, h, radius, maxGain,
                                                   m);
                     },
                     true});
    }
  }
  return all;
}

TEST(Bands, ASecondDestinationGetsEveryWordOfTheResultAtAnyBandHeight) {
  const Size sizes[] = {{1, 1}, {2, 3}, {3, 2}, {1, 40}, {37, 29}, {131, 77}};
  for (const MirroredFilter& f : mirroredFilters()) {
    for (Size size : sizes) {
      for (Kind kind : {Kind::kOpaque, Kind::kBlack}) {
        const auto first = makePicture(kind, size.width, size.height, 5);
        const auto second = makePicture(Kind::kRandom, size.width, size.height, 6);
        std::vector<int32_t> a = first, b = second;
        {
          ThreadSettings one("1");
          ASSERT_TRUE(f.run(a, b, size.width, size.height, nullptr)) << f.name;
        }
        for (const char* threads : {"1", "3", "8"}) {
          for (size_t rows : {0, 1, 3, 64}) {
            SCOPED_TRACE(f.name + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height) + ", " + threads + " threads, bands of " +
                         std::to_string(rows));
            ThreadSettings settings(threads, rows);
            std::vector<int32_t> x = first, y = second;
            std::vector<int32_t> mirror = garbage(first.size(), 9);
            ASSERT_TRUE(f.run(x, y, size.width, size.height, mirror.data()));
            EXPECT_TRUE(x == a);
            EXPECT_TRUE(y == b);
            EXPECT_TRUE(mirror == (f.resultInSecond ? y : x));
          }
        }
      }
    }
  }
}

// From kStreamWords on, the filters write their result past the caches: the stores that go
// around them, and the strokes' rows made in a line and streamed to both arrays, give the same
// words as the plain copies of smaller pictures; the strokes are the literal ones.
TEST(Bands, APictureLargerThanTheCachesGivesTheSameWordsWhenStreamed) {
  const int width = 1031, height = 1021;  // odd, so rows start at every alignment
  static_assert(static_cast<size_t>(1031) * 1021 >= kesta::kStreamWords);
  ASSERT_TRUE(kesta::streams(static_cast<size_t>(width) * height));
  const auto first = makePicture(Kind::kRandom, width, height, 41);
  const auto second = makePicture(Kind::kHardEdges, width, height, 42);
  for (const MirroredFilter& f : mirroredFilters()) {
    std::vector<int32_t> a = first, b = second;
    {
      ThreadSettings one("1");
      ASSERT_TRUE(f.run(a, b, width, height, nullptr)) << f.name;
    }
    if (f.name == "strokes") {
      std::vector<int32_t> gray = first;
      std::vector<int32_t> strokes = garbage(first.size(), 3);
      ref::convertStrokes(gray.data(), strokes.data(), width, height, true);
      EXPECT_TRUE(a == gray);
      EXPECT_TRUE(b == strokes);
    }
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(f.name + ", " + threads + " threads");
      ThreadSettings settings(threads);
      std::vector<int32_t> x = first, y = second;
      std::vector<int32_t> mirror = garbage(first.size(), 9);
      ASSERT_TRUE(f.run(x, y, width, height, mirror.data()));
      EXPECT_TRUE(x == a);
      EXPECT_TRUE(y == b);
      EXPECT_TRUE(mirror == (f.resultInSecond ? y : x));
    }
  }
}

// The relief and the strokes in bands on pictures wider than their strips: where a band seam
// meets a strip seam, a band reads the rows it saved of its neighbours across the strip's edge.
TEST(Bands, ReliefAndStrokesInBandsOfWidePicturesGiveTheLiteralBits) {
  const struct {
    int width, height;
  } sizes[] = {{static_cast<int>(2 * kStrokesStrip + 17), 9},
               {static_cast<int>(kReliefStrip + 1), 7},
               {static_cast<int>(kStrokesStrip + 2), 5}};
  for (const auto& size : sizes) {
    for (Kind kind : {Kind::kRandom, Kind::kHardEdges}) {
      const auto picture = makePicture(kind, size.width, size.height, 23);
      std::vector<int32_t> relief = picture;
      ref::convertRelief(relief.data(), size.width, size.height);
      std::vector<int32_t> gray = picture;
      std::vector<int32_t> strokes = garbage(picture.size(), 3);
      ref::convertStrokes(gray.data(), strokes.data(), size.width, size.height, true);
      for (size_t rows : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                     ", bands of " + std::to_string(rows));
        ThreadSettings settings("4", rows);
        std::vector<int32_t> got = picture;
        ASSERT_TRUE(convertRelief(got.data(), size.width, size.height));
        EXPECT_TRUE(got == relief);
        got = picture;
        std::vector<int32_t> gotStrokes = garbage(picture.size(), 4);
        ASSERT_TRUE(convertStrokes(got.data(), gotStrokes.data(), size.width, size.height, true));
        EXPECT_TRUE(got == gray);
        EXPECT_TRUE(gotStrokes == strokes);
      }
    }
  }
}

TEST(Bands, ThreadsThatCannotStartChangeNoBit) {
  for (const Method& m : allMethods()) {
    const Call call = m.example(301, 251, 3);
    const Outcome expected = singleThreaded(m, call);
    for (int failFrom : {1, 2, 5}) {
      SCOPED_TRACE(m.name + ", starts failing from " + std::to_string(failFrom));
      ThreadSettings settings("8", 3, failFrom);
      FakeVm vm(BufferMode::kCopies);
      EXPECT_TRUE(m.run(vm, call) == expected);
    }
  }
}

#if defined(__GLIBC__)
// The sanitizers' frames are several times larger: there the bound is not measured.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPlainFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kPlainFrames = false;
#else
constexpr bool kPlainFrames = true;
#endif
#else
constexpr bool kPlainFrames = true;
#endif

// The stack a thread of the process's default attributes can use below its first frame.
size_t usableDefaultStack() {
  size_t usable = 0;
  onDefaultThread([&] {
    unsigned char here = 0;
    pthread_attr_t attr;
    void* base = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    if (pthread_attr_getstack(&attr, &base, &size) == 0) {
      usable = static_cast<size_t>(&here - static_cast<unsigned char*>(base));
    }
    pthread_attr_destroy(&attr);
  });
  return usable;
}

// Every method in bands in a process whose threads default to a 16 KiB stack: the workers keep
// their own stacks, and what their bands use would fit such a thread all the same (measured by
// the runner's stack probe), so a band that keeps a large frame fails here. Where the libc
// allows no 16 KiB stack, the bound is 12 KiB, about what 16 KiB leave on x86-64 (11.9 KB).
TEST(Bands, EveryMethodRunsInBandsWhenThreadsDefaultToSixteenKiB) {
  const Size size{301, 251};
  std::vector<Call> calls;
  std::vector<Outcome> expected;
  for (const Method& m : allMethods()) {
    calls.push_back(m.example(size.width, size.height, 5));
    expected.push_back(singleThreaded(m, calls.back()));
  }
  const size_t stack = smallStack();
  DefaultStack small(stack);
  ASSERT_TRUE(small.set());
  // (The sanitizers' runtimes start no thread on so small a stack.)
  const size_t usable =
      !kPlainFrames ? 0 : stack == kSixteenKiB ? usableDefaultStack() : kSixteenKiB - 4096;
  if (kPlainFrames) {
    ASSERT_GT(usable, 0u);
    ASSERT_LT(usable, kSixteenKiB);
  }
  std::vector<bool> measured(allMethods().size(), false);
  for (const char* threads : {"2", "4", "8"}) {
    for (size_t rows : {0, 7}) {
      ThreadSettings settings(threads, rows);
      for (size_t i = 0; i < allMethods().size(); ++i) {
        const Method& m = allMethods()[i];
        SCOPED_TRACE(m.name + ", " + threads + " threads, bands of " + std::to_string(rows));
        setStackProbeForTesting(true);
        FakeVm vm(BufferMode::kCopies);
        EXPECT_TRUE(m.run(vm, calls[i]) == expected[i]);
        const size_t deepest = deepestWorkerStackForTesting();
        setStackProbeForTesting(false);
        measured[i] = measured[i] || deepest > 0;
        if (kPlainFrames) {
          EXPECT_LE(deepest, usable) << "of " << usable;
        }
      }
    }
  }
  // Some worker of every method ran a band and measured it.
  for (size_t i = 0; i < allMethods().size(); ++i) EXPECT_TRUE(measured[i]) << allMethods()[i].name;
}
#endif


TEST(Bands, EightCallersEachWithEightBandsAtOnce) {
  // 64 rows in bands of 8: eight bands a call, each on a thread of its own.
  const Size size{97, 64};
  std::vector<Call> calls;
  std::vector<Outcome> expected;
  for (const Method& m : allMethods()) {
    calls.push_back(m.example(size.width, size.height, 11));
    expected.push_back(singleThreaded(m, calls.back()));
  }
  ThreadSettings settings("8", 8);
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 8; ++c) {
    callers.emplace_back([&, c] {
      for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < allMethods().size(); ++i) {
          // Each caller starts at another method, so different filters overlap.
          const size_t k = (i + static_cast<size_t>(c)) % allMethods().size();
          FakeVm vm(c % 2 == 0 ? BufferMode::kCopies : BufferMode::kOwnStorage);
          if (!(allMethods()[k].run(vm, calls[k]) == expected[k])) wrong.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Bands, EnhancementBandsGiveOneThreadsBitsAndFallbackCount) {
  using enhance::Outcome;
  using enhance::Policy;
  const int width = 101, height = 67;
  const auto src = makePicture(Kind::kRandom, width, height, 21);
  Policy wide;
  wide.widen = 1e6;  // hundreds of fallbacks, each band counting its own
  for (bool text : {true, false}) {
    for (int radius : {1, 7}) {
      for (int maxGain : {4, 1000}) {
        for (const Policy* policy : {static_cast<const Policy*>(&wide), static_cast<const Policy*>(nullptr)}) {
          const Policy p = policy != nullptr ? *policy : Policy();
          auto run = [&](std::vector<int32_t>& dst) {
            return text ? enhance::wordEnhanceWith(src.data(), dst.data(), width, height, radius,
                                                   maxGain, p)
                        : enhance::imageEnhanceWith(src.data(), dst.data(), width, height, radius,
                                                    maxGain, p);
          };
          std::vector<int32_t> expected = garbage(src.size(), 4);
          Outcome one;
          {
            ThreadSettings settings("1");
            one = run(expected);
          }
          ASSERT_TRUE(one.done);
          if (policy != nullptr && maxGain == 1000) {
            EXPECT_GT(one.fallbacks, 100);
          }
          for (const char* threads : {"2", "3", "8"}) {
            for (size_t rows : {0, 1, 2, 7, 64}) {
              SCOPED_TRACE(std::string(text ? "text" : "image") + " radius " +
                           std::to_string(radius) + " maxGain " + std::to_string(maxGain) +
                           (policy != nullptr ? " wide margin, " : ", ") + threads +
                           " threads, bands of " + std::to_string(rows));
              ThreadSettings settings(threads, rows);
              std::vector<int32_t> dst = garbage(src.size(), 4);
              const Outcome got = run(dst);
              EXPECT_TRUE(got.done);
              EXPECT_EQ(got.fallbacks, one.fallbacks);
              EXPECT_TRUE(dst == expected);
            }
          }
        }
      }
    }
  }
}

// The capped image enhancement in bands decides the cap from a lower bound of GV made from
// histograms: the bound lies at most a few parts in 10⁹ below GV, never above, and is used only
// where it caps every channel.
TEST(Bands, TheCappedImageEnhancementDecidesItsCapWithoutTheSequentialSum) {
  const struct {
    Kind kind;
    int maxGain;
    bool capped;  // by the bound
  } cases[] = {{Kind::kRandom, 4, true},     {Kind::kOpaque, 1, true},   {Kind::kGradient, 1, true},
               {Kind::kRandom, 1000, false}, {Kind::kBlack, 1, false},   {Kind::kSpecks, 100000, false}};
  const int width = 211, height = 163;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " maxGain " +
                 std::to_string(c.maxGain));
    const auto src = makePicture(c.kind, width, height, 8);
    double gv[3];
    enhance::pictureVariances(src.data(), width, height, enhance::Policy().rows.squares.row, gv);
    double low[3] = {-1, -1, -1};
    {
      ThreadSettings one("1");
      EXPECT_FALSE(enhance::cappedWithoutVariances(src.data(), width, height, 7, c.maxGain,
                                                   enhance::Policy(), low));
    }
    ThreadSettings four("4");
    const bool capped = enhance::cappedWithoutVariances(src.data(), width, height, 7, c.maxGain,
                                                        enhance::Policy(), low);
    EXPECT_EQ(capped, c.capped);
    bool cappedAtGv = true;
    for (int ch = 0; ch < 3; ++ch) {
      cappedAtGv = cappedAtGv && static_cast<double>(c.maxGain) <= enhance::imageLeastGain(gv[ch]);
    }
    EXPECT_EQ(cappedAtGv, c.capped);
    if (!capped) continue;
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_LE(low[ch], gv[ch]);
      EXPECT_GE(low[ch], gv[ch] * (1 - 1e-8));
      EXPECT_LE(static_cast<double>(c.maxGain), enhance::imageLeastGain(gv[ch]));
    }
    // And the call gives the bits of one thread.
    std::vector<int32_t> expected = garbage(src.size(), 2), got = expected;
    {
      ThreadSettings one("1");
      ASSERT_TRUE(imageEnhance(src.data(), expected.data(), width, height, 7, c.maxGain));
    }
    ASSERT_TRUE(imageEnhance(src.data(), got.data(), width, height, 7, c.maxGain));
    EXPECT_TRUE(got == expected);
  }
}

// The variances' chunk size and stepping for one scope; the defaults come back after it.
class VarianceSettings {
 public:
  VarianceSettings(size_t chunk, enhance::VarianceSteps steps) {
    enhance::setVarianceChunkForTesting(chunk);
    enhance::setVarianceStepsForTesting(steps);
  }
  ~VarianceSettings() {
    enhance::setVarianceChunkForTesting(0);
    enhance::setVarianceStepsForTesting(enhance::VarianceSteps::kDefault);
  }
  VarianceSettings(const VarianceSettings&) = delete;
  VarianceSettings& operator=(const VarianceSettings&) = delete;
};

uint64_t bitsOf(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// What the literal sums meet, chunk by chunk, per channel: the cases the stepping must refuse.
// Found from the literal partial sums alone, independently of the code under test.
struct ChunkFacts {
  size_t crossings = 0;     // from a normal sum into a higher binade within the chunk
  size_t exactEnds = 0;     // of which the chunk ends exactly on the next power of two
  size_t ties = 0;          // within one binade, a term exactly half-way between two units
  size_t inBinade = 0;      // from a normal sum, within one binade
};

ChunkFacts chunkFacts(const std::vector<int32_t>& src, int width, int height, size_t chunk) {
  ChunkFacts f;
  double gm[3];
  {
    // The literal means, from the reference's whole-picture mean.
    const int32_t n32 = static_cast<int32_t>(static_cast<uint32_t>(width) *
                                             static_cast<uint32_t>(height));
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0;
      for (int32_t p : src) sum += static_cast<double>((p >> (16 - 8 * c)) & 255);
      gm[c] = sum / static_cast<double>(n32);
    }
  }
  for (int c = 0; c < 3; ++c) {
    double s = 0.0;
    for (size_t begin = 0; begin < src.size(); begin += chunk) {
      const size_t end = std::min(src.size(), begin + chunk);
      const double start = s;
      const bool normal = std::isnormal(start);
      const int e = normal ? std::ilogb(start) : 0;
      bool tie = false;
      for (size_t k = begin; k < end; ++k) {
        const double d = static_cast<double>((src[k] >> (16 - 8 * c)) & 255) - gm[c];
        const double t = d * d;
        if (normal) {
          const double x = std::ldexp(t, 52 - e);  // t in units of the start's ulp, exactly
          if (x - std::floor(x) == 0.5) tie = true;
        }
        s += t;
      }
      if (!normal) continue;
      if (std::ilogb(s) != e) {
        ++f.crossings;
        if (s == std::ldexp(1.0, e + 1)) ++f.exactEnds;
      } else {
        ++f.inBinade;
        if (tie) ++f.ties;
      }
    }
  }
  return f;
}

std::vector<int32_t> constantPicture(int width, int height, int32_t word) {
  return std::vector<int32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), word);
}

// Each channel's value drawn from its own short list (a few values: ties and exact terms).
std::vector<int32_t> fewValues(int width, int height, uint32_t seed,
                               const std::vector<uint32_t> values[3]) {
  std::mt19937 rng(seed);
  std::vector<int32_t> p(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (auto& w : p) {
    uint32_t ch[3];
    for (int c = 0; c < 3; ++c) ch[c] = values[c][rng() % values[c].size()];
    w = word(255, ch[0], ch[1], ch[2]);
  }
  return p;
}

// Values alternating lo, hi along the picture: for hi − lo = 2j the mean is exactly lo + j
// (an even count), every term is j², and the sum is k·j² after k pixels: it meets every
// power of two exactly, at the chunk boundaries when j² and the chunk are powers of two.
std::vector<int32_t> alternating(int width, int height) {
  std::vector<int32_t> p(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t k = 0; k < p.size(); ++k) {
    const bool odd = (k & 1) != 0;
    p[k] = word(255, odd ? 2 : 0, odd ? 104 : 100, odd ? 1 : 0);
  }
  return p;
}

// 2^16 pixels of values 0..29 whose channel sums are odd: the means have 16 bits below the
// point, every term is an exact a²·2⁻³² (a odd), and from 2^21 on (the third chunk) each term
// lies exactly half-way between two units of the sum: every such chunk must run literally.
// (Every one of these ties rounds the same way, a²/2 = 4j + ½, once the significand is even, so
// a stepping that ignored ties could still land on these bits; the photos' ties do not.)
std::vector<int32_t> dyadicTies(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> p(size_t{1} << 16);
  uint32_t sums[3] = {0, 0, 0};
  for (auto& w : p) {
    uint32_t ch[3];
    for (int c = 0; c < 3; ++c) {
      ch[c] = rng() % 30;
      sums[c] += ch[c];
    }
    w = word(255, ch[0], ch[1], ch[2]);
  }
  uint32_t first[3];
  for (int c = 0; c < 3; ++c) {
    first[c] = (static_cast<uint32_t>(p[0]) >> (16 - 8 * c)) & 255;
    if (sums[c] % 2 == 0) first[c] ^= 1;  // 0..29 stays in 0..29
  }
  p[0] = word(255, first[0], first[1], first[2]);
  return p;
}

// Flat but for one pixel: the terms are tiny, the sum stays far below the outlier's term.
std::vector<int32_t> oneOutlier(int width, int height) {
  auto p = constantPicture(width, height, word(255, 7, 7, 7));
  p[p.size() * 2 / 3] = word(255, 200, 0, 8);
  return p;
}

// 2^17 pixels of 7 but one 135 early and 129 pixels of 6 at the end: the mean is 7 − 2⁻¹⁷
// exactly, the 7s add 2⁻³⁴ each, and the 135 adds (128 + 2⁻¹⁷)², a power of two and two far
// bits, some 2^41 times the sum before it: a step far too large to take in units of its ulp.
std::vector<int32_t> hugeTermOnATinySum() {
  auto p = constantPicture(512, 256, word(255, 7, 7, 7));
  p[150] = word(255, 135, 135, 135);
  for (size_t k = p.size() - 129; k < p.size(); ++k) p[k] = word(255, 6, 6, 6);
  return p;
}

struct VariancePicture {
  const char* name;
  int width, height;
  std::function<std::vector<int32_t>(int, int)> make;
  std::vector<size_t> chunks;  // 0: the default
  size_t minTies, minCrossings, minExactEnds;  // at the first chunk size
};

const std::vector<VariancePicture>& variancePictures() {
  static const std::vector<uint32_t> two[3] = {{0, 255}, {10, 11}, {3, 200}};
  static const std::vector<uint32_t> three[3] = {{0, 128, 255}, {7, 8, 9}, {0, 1, 254}};
  auto ph = [](uint32_t seed) {
    return [seed](int w, int h) { return photo(w, h, seed); };
  };
  auto random = [](uint32_t seed) {
    return [seed](int w, int h) { return makePicture(Kind::kRandom, w, h, seed); };
  };
  static const std::vector<VariancePicture> pictures = {
      {"1x1", 1, 1, random(1), {0, 1}, 0, 0, 0},
      {"1xN", 1, 16385, random(2), {0, 64, 1}, 0, 0, 0},
      {"Nx1", 16385, 1, ph(3), {0, 100}, 0, 0, 0},
      // Small chunks of a photo start in low binades, where ties are common: a seventh of the
      // bits of t lie below the unit, so some terms end on exactly half a unit.
      {"below one chunk", 127, 129, ph(4), {128, 0}, 1, 1, 0},
      {"one chunk", 128, 128, random(5), {0, 128}, 0, 0, 0},
      {"just above one chunk", 113, 145, ph(6), {0, 1000}, 0, 0, 0},
      {"three chunks", 192, 256, ph(7), {0, 333}, 0, 0, 0},
      {"three chunks and a bit", 193, 255, random(8), {0, 4096}, 0, 0, 0},
      {"gradient", 301, 299, [](int w, int h) { return makePicture(Kind::kGradient, w, h, 9); },
       {0, 512}, 0, 1, 0},
      {"white", 211, 163,
       [](int w, int h) { return constantPicture(w, h, word(255, 255, 255, 255)); }, {0, 64}, 0,
       0, 0},
      {"constant", 400, 300,
       [](int w, int h) { return constantPicture(w, h, word(255, 17, 130, 0)); }, {0, 7}, 0, 0,
       0},
      {"one outlier", 300, 200, [](int w, int h) { return oneOutlier(w, h); }, {0, 128}, 0, 1, 0},
      {"two values", 256, 512, [](int w, int h) { return fewValues(w, h, 10, two); }, {0, 1024},
       0, 0, 0},
      {"three values", 333, 257, [](int w, int h) { return fewValues(w, h, 11, three); },
       {0, 999}, 0, 0, 0},
      // Binade crossings exactly at the chunk boundaries: the sum of the 2^k-th chunk ends on
      // a power of two.
      {"alternating", 512, 512, [](int w, int h) { return alternating(w, h); }, {0, 1024}, 0, 4,
       4},
      {"ties", 256, 256, [](int, int) { return dyadicTies(12); }, {0, 256}, 1, 0, 0},
      {"huge term on a tiny sum", 512, 256, [](int, int) { return hugeTermOnATinySum(); },
       {64, 0}, 0, 1, 0},
      {"many chunks", 2000, 1500, ph(13), {0}, 0, 1, 0},
  };
  return pictures;
}

// GV as the bits of three doubles, so a failure shows which bit moved.
std::vector<uint64_t> gvBits(const double gv[3]) {
  return {bitsOf(gv[0]), bitsOf(gv[1]), bitsOf(gv[2])};
}

TEST(Bands, PictureVariancesAreTheLiteralSequentialSumsBitForBit) {
  using enhance::VarianceSteps;
  const enhance::PictureSquaresFn squares = enhance::Policy().rows.squares.row;
  for (const auto& pic : variancePictures()) {
    SCOPED_TRACE(pic.name);
    const auto src = pic.make(pic.width, pic.height);
    double ref[3];
    ref::pictureVariances(src.data(), pic.width, pic.height, ref);
    const auto expected = gvBits(ref);
    // The picture meets what it was made for, at its first chunk size.
    const size_t first = pic.chunks.front() == 0 ? enhance::kVarianceChunk : pic.chunks.front();
    const ChunkFacts facts = chunkFacts(src, pic.width, pic.height, first);
    EXPECT_GE(facts.ties, pic.minTies);
    EXPECT_GE(facts.crossings, pic.minCrossings);
    EXPECT_GE(facts.exactEnds, pic.minExactEnds);
    for (size_t chunk : pic.chunks) {
      // Chunks of one pixel need 1.5 KiB of counts each: small pictures only.
      if (chunk == 1 && src.size() > 20000) continue;
      for (VarianceSteps steps : {VarianceSteps::kDefault, VarianceSteps::kLiteral}) {
        VarianceSettings variance(chunk, steps);
        for (const char* threads : {"1", "2", "4", "8"}) {
          for (size_t rows : {0, 1, 3}) {
            SCOPED_TRACE(std::string("chunks of ") + std::to_string(chunk) +
                         (steps == VarianceSteps::kLiteral ? ", all literal, " : ", ") +
                         threads + " threads, bands of " + std::to_string(rows) + " chunks");
            ThreadSettings settings(threads, rows);
            double gv[3] = {-1, -1, -1};
            enhance::pictureVariances(src.data(), pic.width, pic.height, squares, gv);
            EXPECT_EQ(gvBits(gv), expected);
          }
        }
      }
    }
    // No memory for the histograms: the sequential row, the same bits.
    VarianceSettings none(0, VarianceSteps::kNoMemory);
    ThreadSettings four("4", 1);
    double gv[3] = {-1, -1, -1};
    enhance::pictureVariances(src.data(), pic.width, pic.height, squares, gv);
    EXPECT_EQ(gvBits(gv), expected);
  }
}

// The whole image enhancement, with GV from the histograms, gives the literal version's bits
// at one and four threads, capped and uncapped.
TEST(Bands, ImageEnhanceWithSteppedVariancesGivesTheLiteralBits) {
  const struct {
    const char* name;
    int width, height;
    size_t chunk;
  } cases[] = {{"photo", 203, 157, 0}, {"photo, small chunks", 203, 157, 300},
               {"random, small chunks", 97, 131, 64}};
  for (const auto& c : cases) {
    const auto src = c.name[0] == 'p' ? photo(c.width, c.height, 14)
                                      : makePicture(Kind::kOpaque, c.width, c.height, 14);
    for (int maxGain : {4, 1000}) {
      std::vector<int32_t> expected = garbage(src.size(), 5);
      ref::imageEnhance(src.data(), expected.data(), c.width, c.height, 7, maxGain);
      for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string(c.name) + " maxGain " + std::to_string(maxGain) + ", " +
                     threads + " threads");
        VarianceSettings variance(c.chunk, enhance::VarianceSteps::kDefault);
        ThreadSettings settings(threads, 9);
        std::vector<int32_t> got = garbage(src.size(), 5);
        ASSERT_TRUE(imageEnhance(src.data(), got.data(), c.width, c.height, 7, maxGain));
        EXPECT_TRUE(got == expected);
      }
    }
  }
  // Large enough for the automatic plan's threads: one thread's bits at four.
  const int width = 1100, height = 700;
  const auto src = photo(width, height, 15);
  for (int maxGain : {4, 1000}) {
    SCOPED_TRACE("1100x700 maxGain " + std::to_string(maxGain));
    std::vector<int32_t> expected = garbage(src.size(), 6), got = expected;
    {
      ThreadSettings one("1");
      ASSERT_TRUE(imageEnhance(src.data(), expected.data(), width, height, 7, maxGain));
    }
    ThreadSettings four("4");
    ASSERT_TRUE(imageEnhance(src.data(), got.data(), width, height, 7, maxGain));
    EXPECT_TRUE(got == expected);
  }
}

// The methods whose filter cannot do without some scratch memory; every other one has a way
// that needs none (the dot bytes and the packer write straight into the result's storage). The
// relief and the strokes need theirs when they run in one band (in bands, without the bands'
// memory, they fall back to one band and its smaller block).
bool needsScratch(const Method& m, bool oneBand) {
  if (m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertRelief) ||
      m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertStrokeByArr)) {
    return oneBand;
  }
  return m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSketch) ||
         m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance) ||
         m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance);
}

// A call that returned null: the caller's arrays as they were handed in.
Outcome unchanged(const Call& c) {
  Outcome o;
  o.resultNull = true;
  o.first = c.first;
  o.second = c.second;
  o.dots = c.dots;
  return o;
}

// Where a refusal may end a call, and how.
const std::vector<std::string>& outOfMemoryMessages() {
  static const std::vector<std::string> messages = {"no memory for the filter's working rows",
                                                    "no memory for the dot bytes",
                                                    "no memory for the packed bytes"};
  return messages;
}

struct RefusalSetting {
  const char* threads;  // null: the automatic count
  size_t bandRows;
  Size size;
  bool bothModes;
  Size smallerSize = {0, 0};  // for the sketch and the enhancements, where given
};

bool isSketchOrEnhancement(const Method& m) {
  return m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSketch) ||
         m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance) ||
         m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance);
}

// Every method in bands with each of its scratch allocations refused in turn, n = 1, 2, ...
// until the call asks for fewer than n: the exact result, or OutOfMemoryError with every array
// of the caller as it was (own storage: a band that wrote before another found no memory would
// show). Only the methods that cannot do without memory may fail, and they must at least once.
void refuseEachAllocation(const RefusalSetting& setting) {
  for (const Method& m : allMethods()) {
    const bool smaller = setting.smallerSize.width > 0 && isSketchOrEnhancement(m);
    const Size size = smaller ? setting.smallerSize : setting.size;
    const Call call = m.example(size.width, size.height, 5);
    Outcome expected;
    {
      ThreadSettings one("1");
      expected = m.direct(call);
    }
    ThreadSettings settings(setting.threads, setting.bandRows);
    for (BufferMode mode : {BufferMode::kOwnStorage, BufferMode::kCopies}) {
      if (mode == BufferMode::kCopies && !setting.bothModes) continue;
      int refusals = 0;
      for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(m.name + " " + std::to_string(size.width) + "x" +
                     std::to_string(size.height) + ", " +
                     (setting.threads != nullptr ? setting.threads : "automatic") +
                     " threads, bands of " + std::to_string(setting.bandRows) + ", allocation " +
                     std::to_string(n) + " refused, " +
                     (mode == BufferMode::kCopies ? "copies" : "own storage"));
        ASSERT_LT(n, 100u) << "a call that never stops allocating";
        FakeVm vm(mode);
        Outcome got;
        uint64_t asked = 0;
        {
          RefusedAllocation refuse(n);
          got = m.run(vm, call);
          asked = allocationsForTesting();
        }
        EXPECT_TRUE(vm.violations().empty()) << vm.violations().front();
        EXPECT_EQ(vm.outstandingBuffers(), 0);
        if (vm.exceptionPending()) {
          ++refusals;
          EXPECT_EQ(vm.pendingClass(), "java/lang/OutOfMemoryError");
          const auto& messages = outOfMemoryMessages();
          EXPECT_NE(std::find(messages.begin(), messages.end(), vm.pendingMessage()),
                    messages.end())
              << vm.pendingMessage();
          EXPECT_TRUE(got == unchanged(call));
        } else {
          EXPECT_TRUE(got == expected);
        }
        if (asked < n) {
          EXPECT_FALSE(vm.exceptionPending()) << "failed with no allocation refused";
          break;
        }
      }
      const bool oneBand = setting.threads != nullptr && std::string(setting.threads) == "1" &&
                           setting.bandRows == 0;
      EXPECT_EQ(refusals > 0, needsScratch(m, oneBand))
          << m.name << ": " << refusals << " refusals";
    }
  }
}

TEST(Bands, EachRefusedScratchAllocationGivesTheExactResultOrOutOfMemoryWithNothingChanged) {
  // One thread and no forced height: one band, whose rows (relief, strokes) are memory too.
  const RefusalSetting settings[] = {{"1", 0, {131, 77}, true},
                                     {"1", 7, {131, 77}, true},
                                     {"4", 0, {131, 77}, true},
                                     {"4", 3, {301, 251}, false}};
  for (const RefusalSetting& setting : settings) refuseEachAllocation(setting);
}

// The automatic count needs pictures of up to 2²² pixels before a method uses it; the sketch
// and the enhancements (from 2¹⁸ and 2¹⁹ handled pixels on) allocate most and take a smaller
// one.
TEST(Bands, EachRefusedScratchAllocationAtTheAutomaticThreadCount) {
  const Size smaller{1025, 520};
  // The enhancements' handled rows at the examples' radius 2.
  ASSERT_GE(static_cast<size_t>(smaller.width) * static_cast<size_t>(smaller.height - 5),
            enhance::kEnhanceMinPixels);
  refuseEachAllocation({nullptr, 0, {2049, 2050}, false, smaller});
}

// The enhancements' bands with a thread's block refused: that thread's bands run again on the
// caller's thread, each exactly once with all the memory it asked for; only the band marks and
// the caller's own block are needed. The caller's first band sleeps, and so does every band
// that has its memory, so the thread without a block certainly takes bands of its own.
TEST(Bands, TheBandsOfAThreadWithoutMemoryRunOnTheCallersThreadOnceTheOthersAreDone) {
  const int width = 10, height = 67, radius = 1;  // 64 handled rows, bands of one row
  constexpr size_t kBands = 64;
  constexpr uint64_t kNeed = 4096;
  ThreadSettings settings("4", 1);
  const std::thread::id caller = std::this_thread::get_id();
  uint64_t asked = 0;
  {
    RefusedAllocation count(~uint64_t{0});
    std::atomic<int> runs{0};
    enhance::runInBands(
        threadRequest(), width, height, radius, Mirror{nullptr, nullptr},
        [](enhance::Band) { return kNeed; },
        [&](enhance::Band, Scratch&) {
          runs.fetch_add(1);
          return enhance::Outcome{};
        });
    asked = allocationsForTesting();
    ASSERT_EQ(runs.load(), static_cast<int>(kBands));
  }
  ASSERT_EQ(asked, 5u);  // the marks, then a block for each of the four threads
  for (uint64_t n = 1; n <= asked; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
    std::atomic<int> runsOf[kBands] = {};
    std::atomic<int> shortOfMemory{0};  // and bands outside the plan
    std::atomic<bool> callerSlept{false};
    std::atomic<int> onCaller{0};
    enhance::Outcome outcome;
    {
      RefusedAllocation refuse(n);
      outcome = enhance::runInBands(
          threadRequest(), width, height, radius, Mirror{nullptr, nullptr},
          [](enhance::Band) { return kNeed; },
          [&](enhance::Band band, Scratch& memory) {
            if (memory.left() < kNeed) shortOfMemory.fetch_add(1);
            const auto b = static_cast<size_t>(band.y0 - radius);
            if (b < kBands && band.y1 == band.y0 + 1) {
              runsOf[b].fetch_add(1);
            } else {
              shortOfMemory.fetch_add(1000);  // not one of the plan's bands
            }
            const bool onCallersThread = std::this_thread::get_id() == caller;
            if (onCallersThread) onCaller.fetch_add(1);
            const bool first = onCallersThread && !callerSlept.exchange(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(first ? 40 : 1));
            return enhance::Outcome{true, 1};
          });
    }
    if (n <= 2) {
      EXPECT_FALSE(outcome.done);
      for (const auto& r : runsOf) EXPECT_EQ(r.load(), 0);
      continue;
    }
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.fallbacks, static_cast<int64_t>(kBands));
    EXPECT_EQ(shortOfMemory.load(), 0);
    for (size_t b = 0; b < kBands; ++b) EXPECT_EQ(runsOf[b].load(), 1) << "band " << b;
    // The caller slept through its first band while the blockless thread took others.
    EXPECT_GT(onCaller.load(), 1);
  }
}

// The same through the enhancements themselves, on a picture: any one allocation refused, the
// bits of one thread, or not done with dst as it was.
TEST(Bands, AnEnhancementWithAnAllocationRefusedGivesOneThreadsBitsOrLeavesDstAlone) {
  const int width = 240, height = 150;
  const auto src = photo(width, height, 23);
  const auto canvas = garbage(src.size(), 31);
  for (bool text : {true, false}) {
    for (int maxGain : {4, 1000}) {
      auto run = [&](std::vector<int32_t>& dst) {
        return text ? enhance::wordEnhanceWith(src.data(), dst.data(), width, height, 3, maxGain,
                                               enhance::Policy())
                    : enhance::imageEnhanceWith(src.data(), dst.data(), width, height, 3, maxGain,
                                                enhance::Policy());
      };
      std::vector<int32_t> expected = canvas;
      enhance::Outcome one;
      {
        ThreadSettings single("1");
        one = run(expected);
      }
      ASSERT_TRUE(one.done);
      ThreadSettings four("4", 2);
      uint64_t asked = 0;
      {
        RefusedAllocation count(~uint64_t{0});
        std::vector<int32_t> dst = canvas;
        ASSERT_TRUE(run(dst).done);
        asked = allocationsForTesting();
      }
      ASSERT_GE(asked, 5u);  // the marks and four threads' blocks at least
      int notDone = 0;
      for (uint64_t n = 1; n <= asked; ++n) {
        SCOPED_TRACE(std::string(text ? "text" : "image") + " maxGain " +
                     std::to_string(maxGain) + ", allocation " + std::to_string(n) +
                     " refused");
        std::vector<int32_t> dst = canvas;
        enhance::Outcome got;
        {
          RefusedAllocation refuse(n);
          got = run(dst);
        }
        if (got.done) {
          EXPECT_TRUE(dst == expected);
          EXPECT_EQ(got.fallbacks, one.fallbacks);
        } else {
          ++notDone;
          EXPECT_TRUE(dst == canvas);
        }
      }
      EXPECT_EQ(notDone, 2) << "only the marks and the caller's block are needed";
    }
  }
}

}  // namespace
}  // namespace kesta::test
