// Every method at 1, 2, 4 and 8 threads (KESTA_THREADS) and in the automatic mode, beside
// OpenCV's anchors at 1 and 4 threads (cv::setNumThreads), in one run. Families are named
// "threads: METHOD xN"; each xN is compared with its own x1, and each OpenCV x4 with the
// method's x4 (a ratio above 1: the library is ahead).
//
// The same methods through their JNI entry points, over the fake JNI environment in both of
// its lending modes ("frames: METHOD own xN", the arrays' own storage as HotSpot and ART lend
// it, and "frames: METHOD copies xN"), each xN against its own x1; beside the "threads:"
// families, which are the bands alone, they show what the frame adds. The fake's new array is
// zeroed as a VM's is ("frames: new int[]" times that alone); the caller's arrays are made
// afresh outside the timing.
//
//   kesta_bench --benchmark_filter='^threads:' --benchmark_repetitions=5
//               --benchmark_report_aggregates_only=true
//   taskset -c 8-11 kesta_bench --benchmark_repetitions=5
//     --benchmark_filter='^(frames: gray own|threads: gray) x(1|4)/4000x3000|^frames: new int'
//   (docs/performance.md, "Through the JNI entry points", has the whole table's command)
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "enhance/image_enhance.h"
#include "enhance/word_enhance.h"
#include "filters/point.h"
#include "filters/relief.h"
#include "filters/sketch.h"
#include "filters/strokes.h"
#include "raster/dither.h"
#include "raster/dots.h"

#if KESTA_BENCH_FRAMES
#include "jni/bitmap_jni.h"
#include "tests/fakejni/fake_jni.h"
#endif

#if KESTA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace kesta::bench {
namespace {

std::vector<Size> threadSizes() { return {{384, 512}, {576, 1024}, {2000, 1500}, {4000, 3000}}; }

// The photo of each size, made once: a 12-megapixel picture takes a while to draw.
const std::vector<int32_t>& cachedPhoto(Size size) {
  static std::map<std::pair<int, int>, std::unique_ptr<std::vector<int32_t>>> photos;
  auto& p = photos[{size.width, size.height}];
  if (!p) p = std::make_unique<std::vector<int32_t>>(photo(size));
  return *p;
}

// KESTA_THREADS for one benchmark (0: unset, the automatic mode); back to 1 afterwards, the
// setting of every other benchmark of the binary.
class Threads {
 public:
  explicit Threads(int n) {
    if (n == 0) {
      unsetenv("KESTA_THREADS");
    } else {
      setenv("KESTA_THREADS", std::to_string(n).c_str(), 1);
    }
  }
  ~Threads() { setenv("KESTA_THREADS", "1", 1); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
};

// A method as the benchmark runs it: `prepare` restores the inputs outside the timing, `run`
// is the call.
struct Work {
  std::vector<int32_t> first, second;
  std::vector<int8_t> bytes;
};
using Prepare = void (*)(Work& w, const std::vector<int32_t>& photo, Size size);
using Run = bool (*)(Work& w, Size size);

void freshFirst(Work& w, const std::vector<int32_t>& photo, Size) {
  w.first.resize(photo.size());
  std::memcpy(w.first.data(), photo.data(), photo.size() * sizeof(int32_t));
  w.second.resize(photo.size());
}
void untouched(Work& w, const std::vector<int32_t>& photo, Size) {
  if (w.first.empty()) w.first = photo;
  w.second.resize(photo.size());
}
void dotsOfPhoto(Work& w, const std::vector<int32_t>& photo, Size size) {
  if (!w.bytes.empty()) return;
  w.bytes.resize(photo.size());
  convertArgbToGrayscale(photo.data(), size.width, size.height, size.width, w.bytes.data());
  w.first.resize(photo.size() / 4 + 1);
}

struct Method {
  const char* name;
  Prepare prepare;
  Run run;
  const char* opencv;  // the anchor's family, or null
};

constexpr const char* kCvtColor = "opencv cvtColor BGRA-GRAY-BGRA";
constexpr const char* kGaussian = "opencv GaussianBlur 121 f32";
constexpr const char* kBox1 = "opencv box mean+var 1ch r7";
constexpr const char* kBox3 = "opencv box mean+var 3ch r7";

const Method kMethods[] = {
    {"gray", untouched,
     [](Work& w, Size s) {
       convertGray(w.first.data(), w.second.data(), s.width, s.height);
       return true;
     },
     kCvtColor},
    {"single", freshFirst,
     [](Work& w, Size s) {
       convertSingle(w.first.data(), s.width, s.height);
       return true;
     },
     nullptr},
    {"ink", freshFirst,
     [](Work& w, Size s) {
       convertInk(w.first.data(), s.width, s.height);
       return true;
     },
     nullptr},
    {"negative", freshFirst,
     [](Work& w, Size s) {
       convertNegative(w.first.data(), s.width, s.height);
       return true;
     },
     nullptr},
    {"relief", freshFirst,
     [](Work& w, Size s) {
       convertRelief(w.first.data(), s.width, s.height);
       return true;
     },
     nullptr},
    {"strokes", freshFirst,
     [](Work& w, Size s) {
       convertStrokes(w.first.data(), w.second.data(), s.width, s.height, true);
       return true;
     },
     nullptr},
    {"sketch", freshFirst,
     [](Work& w, Size s) { return convertSketch(w.second.data(), w.first.data(), s.width, s.height); },
     kGaussian},
    {"word enhance r7", untouched,
     [](Work& w, Size s) { return wordEnhance(w.first.data(), w.second.data(), s.width, s.height, 7, 4); },
     kBox1},
    {"word enhance r7 g1000", untouched,
     [](Work& w, Size s) {
       return wordEnhance(w.first.data(), w.second.data(), s.width, s.height, 7, 1000);
     },
     kBox1},
    {"image enhance r7", untouched,
     [](Work& w, Size s) {
       return imageEnhance(w.first.data(), w.second.data(), s.width, s.height, 7, 4);
     },
     kBox3},
    {"image enhance r7 g1000", untouched,
     [](Work& w, Size s) {
       return imageEnhance(w.first.data(), w.second.data(), s.width, s.height, 7, 1000);
     },
     kBox3},
    {"dither", freshFirst,
     [](Work& w, Size s) {
       doDither(w.first.data(), s.width, s.height);
       return true;
     },
     nullptr},
    {"dots", untouched,
     [](Work& w, Size s) {
       convertArgbToGrayscale(w.first.data(), s.width, s.height, s.width,
                              reinterpret_cast<int8_t*>(w.second.data()));
       return true;
     },
     nullptr},
    {"packing", dotsOfPhoto,
     [](Work& w, Size s) {
       createRawMonochromeData(w.bytes.data(), s.width * s.height,
                               reinterpret_cast<int8_t*>(w.first.data()));
       return true;
     },
     nullptr},
};

constexpr int kThreadCounts[] = {1, 2, 4, 8, 0};

std::string family(const std::string& name, int threads) {
  return "threads: " + name + (threads == 0 ? " auto" : " x" + std::to_string(threads));
}

Body methodBody(const Method& m, int threads) {
  return [m, threads](benchmark::State& state, Size size) {
    const auto& picture = cachedPhoto(size);
    Work work;
    Threads setting(threads);
    const bool restore = m.prepare == freshFirst;
    m.prepare(work, picture, size);
    for (auto _ : state) {
      if (restore) {
        state.PauseTiming();
        m.prepare(work, picture, size);
        state.ResumeTiming();
      }
      if (!m.run(work, size)) {
        state.SkipWithError("no working memory");
        break;
      }
      benchmark::DoNotOptimize(work.first.data());
      benchmark::DoNotOptimize(work.second.data());
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  };
}

#if KESTA_BENCH_FRAMES
// A native method as an app calls it: its two int[] arguments (`second` unused by the one-array
// methods) and the result.
using JniCall = jintArray (*)(JNIEnv* env, jintArray first, jintArray second, Size size);

struct JniMethod {
  const char* name;
  bool twoArrays;
  JniCall call;
};

const JniMethod kJniMethods[] = {
    {"gray", false,
     [](JNIEnv* env, jintArray p, jintArray, Size s) {
       return Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertGray(env, nullptr, p, s.width,
                                                                    s.height);
     }},
    {"relief", false,
     [](JNIEnv* env, jintArray p, jintArray, Size s) {
       return Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertRelief(env, nullptr, p, s.width,
                                                                      s.height);
     }},
    {"strokes", true,
     [](JNIEnv* env, jintArray p, jintArray strokes, Size s) {
       return Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertStrokeByArr(
           env, nullptr, p, strokes, s.width, s.height, JNI_TRUE);
     }},
    {"dither", false,
     [](JNIEnv* env, jintArray p, jintArray, Size s) {
       return Java_cn_tarnwick_kesta_util_BitmapJniUtil_doDither(env, nullptr, p, s.width,
                                                                 s.height);
     }},
    {"sketch", true,
     [](JNIEnv* env, jintArray p, jintArray sketch, Size s) {
       return Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSketch(env, nullptr, sketch, p,
                                                                      s.width, s.height);
     }},
    {"word enhance r7 g1000", true,
     [](JNIEnv* env, jintArray src, jintArray dst, Size s) {
       return Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance(env, nullptr, src, dst,
                                                                    s.width, s.height, 7, 1000);
     }},
    {"image enhance r7 g1000", true,
     [](JNIEnv* env, jintArray src, jintArray dst, Size s) {
       return Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance(env, nullptr, src, dst,
                                                                     s.width, s.height, 7, 1000);
     }},
};

std::vector<Size> frameSizes() { return {{384, 512}, {4000, 3000}}; }

std::string frameFamily(const JniMethod& m, test::BufferMode mode, int threads) {
  return std::string("frames: ") + m.name +
         (mode == test::BufferMode::kOwnStorage ? " own" : " copies") +
         (threads == 0 ? " auto" : " x" + std::to_string(threads));
}

// The VM's part of every call above: a new int[] of the picture's size, zeroed, on the caller's
// thread; the only pass over the whole picture that stays serial.
Body newArrayBody() {
  return [](benchmark::State& state, Size size) {
    std::unique_ptr<test::FakeVm> vm;
    const auto n = static_cast<jsize>(size.pixels());
    for (auto _ : state) {
      state.PauseTiming();
      vm.reset();
      vm = std::make_unique<test::FakeVm>(test::BufferMode::kOwnStorage);
      state.ResumeTiming();
      benchmark::DoNotOptimize(vm->env()->NewIntArray(n));
    }
    vm.reset();
    setPixels(state, size);
  };
}

Body frameBody(const JniMethod& m, test::BufferMode mode, int threads) {
  return [m, mode, threads](benchmark::State& state, Size size) {
    const auto& picture = cachedPhoto(size);
    Threads setting(threads);
    std::unique_ptr<test::FakeVm> vm;
    for (auto _ : state) {
      // A VM of its own for every call: its arrays are the call's, and the last call's go.
      state.PauseTiming();
      vm.reset();
      vm = std::make_unique<test::FakeVm>(mode);
      jintArray first = vm->intArray("first", picture);
      jintArray second = m.twoArrays ? vm->intArray("second", picture) : nullptr;
      state.ResumeTiming();
      if (m.call(vm->env(), first, second, size) == nullptr) {
        state.SkipWithError("the call returned null");
        break;
      }
      benchmark::ClobberMemory();
    }
    vm.reset();  // after the timed loop
    setPixels(state, size);
  };
}
#endif

#if KESTA_HAVE_OPENCV
// OpenCV at a thread count, put back to one thread (the other anchors' setting) afterwards.
template <typename Setup>
Body opencvBody(int threads, Setup setup) {
  return [threads, setup](benchmark::State& state, Size size) {
    const auto& picture = cachedPhoto(size);
    auto call = setup(picture, size);
    cv::setNumThreads(threads);
    for (auto _ : state) {
      call();
      benchmark::ClobberMemory();
    }
    cv::setNumThreads(1);
    setPixels(state, size);
  };
}

Body opencvAnchor(const std::string& name, int threads) {
  if (name == kCvtColor) {
    return opencvBody(threads, [](const std::vector<int32_t>& picture, Size size) {
      auto src = std::make_shared<cv::Mat>(size.height, size.width, CV_8UC4,
                                           const_cast<int32_t*>(picture.data()));
      auto gray = std::make_shared<cv::Mat>(size.height, size.width, CV_8UC1);
      auto dst = std::make_shared<cv::Mat>(size.height, size.width, CV_8UC4);
      return [src, gray, dst] {
        cv::cvtColor(*src, *gray, cv::COLOR_BGRA2GRAY);
        cv::cvtColor(*gray, *dst, cv::COLOR_GRAY2BGRA);
        benchmark::DoNotOptimize(dst->data);
      };
    });
  }
  if (name == kGaussian) {
    return opencvBody(threads, [](const std::vector<int32_t>& picture, Size size) {
      auto src = std::make_shared<cv::Mat>(size.height, size.width, CV_32F);
      for (int y = 0; y < size.height; ++y) {
        float* row = src->ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
          row[x] = static_cast<float>(
              255 - (picture[static_cast<size_t>(y) * static_cast<size_t>(size.width) +
                             static_cast<size_t>(x)] & 0xFF));
        }
      }
      auto dst = std::make_shared<cv::Mat>(size.height, size.width, CV_32F);
      return [src, dst] {
        cv::GaussianBlur(*src, *dst, cv::Size(121, 121), 20.0, 20.0);
        benchmark::DoNotOptimize(dst->data);
      };
    });
  }
  const int channels = name == kBox1 ? 1 : 3;
  return opencvBody(threads, [channels](const std::vector<int32_t>& picture, Size size) {
    auto src = std::make_shared<cv::Mat>(size.height, size.width, channels == 1 ? CV_8UC1 : CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
      uint8_t* row = src->ptr<uint8_t>(y);
      for (int x = 0; x < size.width; ++x) {
        const auto p = static_cast<uint32_t>(
            picture[static_cast<size_t>(y) * static_cast<size_t>(size.width) + static_cast<size_t>(x)]);
        for (int c = 0; c < channels; ++c) row[channels * x + c] = static_cast<uint8_t>(p >> (8 * c));
      }
    }
    const int type = channels == 1 ? CV_64FC1 : CV_64FC3;
    auto mean = std::make_shared<cv::Mat>(size.height, size.width, type);
    auto squares = std::make_shared<cv::Mat>(size.height, size.width, type);
    return [src, mean, squares] {
      const cv::Size k(15, 15);
      cv::boxFilter(*src, *mean, CV_64F, k, cv::Point(-1, -1), true);
      cv::sqrBoxFilter(*src, *squares, CV_64F, k, cv::Point(-1, -1), true);
      benchmark::DoNotOptimize(mean->data);
      benchmark::DoNotOptimize(squares->data);
    };
  });
}
#endif

Registrar registrar([] {
  for (const Method& m : kMethods) {
    for (int threads : kThreadCounts) {
      add(family(m.name, threads), threads == 1 ? "" : family(m.name, 1), threadSizes(),
          methodBody(m, threads));
    }
  }
#if KESTA_BENCH_FRAMES
  add("frames: new int[]", "", frameSizes(), newArrayBody());
  for (const JniMethod& m : kJniMethods) {
    for (test::BufferMode mode : {test::BufferMode::kOwnStorage, test::BufferMode::kCopies}) {
      for (int threads : kThreadCounts) {
        add(frameFamily(m, mode, threads), threads == 1 ? "" : frameFamily(m, mode, 1),
            frameSizes(), frameBody(m, mode, threads));
      }
    }
  }
#endif
#if KESTA_HAVE_OPENCV
  for (const char* anchor : {kCvtColor, kGaussian, kBox1, kBox3}) {
    add(family(anchor, 1), "", threadSizes(), opencvAnchor(anchor, 1));
    // Compared with every method it anchors, at 4 threads each.
    for (const Method& m : kMethods) {
      if (m.opencv == nullptr || std::string(m.opencv) != anchor) continue;
      add(family(anchor, 4) + " vs " + m.name, family(m.name, 4), threadSizes(),
          opencvAnchor(anchor, 4));
    }
  }
#endif
});

}  // namespace
}  // namespace kesta::bench
