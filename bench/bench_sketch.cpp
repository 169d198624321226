// The pencil sketch on the widest path and on each path forced, the literal version, and the
// nearest thing a user would pick instead: OpenCV's 121-tap Gaussian of sigma 20 in float32.
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "filters/sketch.h"
#include "filters/sketch_internal.h"
#include "tests/reference/sketch_ref.h"

#if KESTA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace kesta::bench {
namespace {

constexpr const char* kAnchor = "opencv GaussianBlur 121 f32";

// Runs `filter` on a fresh copy of the photo each iteration; the copy is not timed.
template <typename Filter>
void runSketch(benchmark::State& state, Size size, Filter filter) {
  const auto picture = photo(size);
  std::vector<int32_t> pixels(picture.size());
  std::vector<int32_t> sketch(picture.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(pixels.data(), picture.data(), picture.size() * sizeof(int32_t));
    state.ResumeTiming();
    if (!filter(sketch.data(), pixels.data(), size.width, size.height)) {
      state.SkipWithError("no working memory");
      break;
    }
    benchmark::DoNotOptimize(sketch.data());
    benchmark::ClobberMemory();
  }
  setPixels(state, size);
}

std::string pathFamily(const kesta::sketch_detail::KernelEntry& entry) {
#if defined(__x86_64__) || defined(__i386__)
  if (entry.row == &kesta::sketch_detail::kPortableKernel) return "sketch sse2";
#endif
  return std::string("sketch ") + entry.name;
}

Registrar registrar([] {
  add("sketch", kAnchor, standardSizes(), [](benchmark::State& state, Size size) {
    runSketch(state, size, kesta::convertSketch);
  });
  for (const auto& entry : kesta::sketch_detail::kSketchKernels) {
    if (!entry.runsHere()) continue;
    const auto* path = &entry;
    add(pathFamily(entry), kAnchor, standardSizes(), [path](benchmark::State& state, Size size) {
      runSketch(state, size, [path](int32_t* s, int32_t* p, int w, int h) {
        return kesta::sketch_detail::convertSketchWith(*path, s, p, w, h);
      });
    });
  }
  // The literal version costs hundreds of ns per pixel: the two printer sizes only. Its ratio
  // to the portable path is the speed-up of the default build.
  add("sketch literal", pathFamily(kesta::sketch_detail::kSketchKernels[0]),
      {{384, 512}, {576, 1024}},
      [](benchmark::State& state, Size size) {
        runSketch(state, size, [](int32_t* s, int32_t* p, int w, int h) {
          kesta::ref::convertSketch(s, p, w, h);
          return true;
        });
      });
#if KESTA_HAVE_OPENCV
  cv::setNumThreads(0);  // single thread, like the library
  add(kAnchor, "", standardSizes(), [](benchmark::State& state, Size size) {
    const auto picture = photo(size);
    cv::Mat src(size.height, size.width, CV_32F);
    for (int y = 0; y < size.height; ++y) {
      float* row = src.ptr<float>(y);
      for (int x = 0; x < size.width; ++x) {
        const int32_t p = picture[static_cast<size_t>(y) * static_cast<size_t>(size.width) +
                                  static_cast<size_t>(x)];
        row[x] = static_cast<float>(255 - (p & 0xFF));
      }
    }
    cv::Mat dst(size.height, size.width, CV_32F);
    for (auto _ : state) {
      cv::GaussianBlur(src, dst, cv::Size(121, 121), 20.0, 20.0);
      benchmark::DoNotOptimize(dst.data);
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  });
#endif
});

}  // namespace
}  // namespace kesta::bench
