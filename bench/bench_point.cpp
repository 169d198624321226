// Point filters beside OpenCV's nearest equivalent (a gray picture through cvtColor) and their
// literal versions.
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "filters/point.h"
#include "filters/ink_rows.h"
#include "pixel/gray_rows.h"
#include "tests/reference/reference.h"

#if KESTA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace kesta::bench {
namespace {

// Both the anchor of the filters below and the family name of the OpenCV benchmark at the end. The
// final table looks an anchor up by family, slash and size, so the two uses must stay the same
// string; when that benchmark has not run, the anchor's time and the ratio print as "-".
constexpr const char* kCvtColor = "opencv cvtColor BGRA-GRAY-BGRA";

using InPlace = void (*)(int32_t*, int, int);

// In-place filters run on the same buffer every iteration: their loops do the same work
// whatever the pixels hold.
void addInPlace(const std::string& family, InPlace filter, InPlace literal) {
  // The returned body holds its own copy of the function pointer, because it runs from main, long
  // after this call has returned.
  auto onOneBuffer = [](InPlace f) {
    return [f](benchmark::State& state, Size size) {
      auto p = photo(size);
      for (auto _ : state) {
        f(p.data(), size.width, size.height);
        // Makes the compiler treat the pixels as read, so the filter's writes cannot be dropped as
        // dead.
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
      }
      setPixels(state, size);
    };
  };
  add(family, kCvtColor, standardSizes(), onOneBuffer(filter));
  // Anchored to the filter itself, so the ratio reads as the speed-up: 12 ns literal against 1.5
  // ns prints 8.00x.
  add("literal " + family, family, standardSizes(), onOneBuffer(literal));
}

Registrar registrar([] {
  add("gray", kCvtColor, standardSizes(), [](benchmark::State& state, Size size) {
    const auto in = photo(size);
    // A separate output keeps the photo as it is. Written back in place, it would be gray from the
    // second iteration on and time the case below instead.
    std::vector<int32_t> out(in.size());
    for (auto _ : state) {
      convertGray(in.data(), out.data(), size.width, size.height);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  });
  add("gray of a gray picture", kCvtColor, standardSizes(), [](benchmark::State& state, Size size) {
    // Equal channels make every 30r + 59g + 11b a multiple of 100: the kernel's slow case.
    auto in = photo(size);
    // Done once before the timed loop. With all channels at 37, for example, the sum is 1110 +
    // 2183 + 407 = 3700.
    convertGray(in.data(), in.data(), size.width, size.height);
    std::vector<int32_t> out(in.size());
    for (auto _ : state) {
      convertGray(in.data(), out.data(), size.width, size.height);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  });
  // Every gray row this processor runs, on a photo and on a gray picture, beside the filter.
  for (const auto& variant : kGrayWordsRows) {
    // Calling a row whose instructions the processor lacks would crash the whole run.
    if (!variant.runsHere()) continue;
    const GrayWordsRowFn row = variant.row;
    for (bool grayPicture : {false, true}) {
      const std::string name = std::string("gray row ") + variant.name +
                               (grayPicture ? " of a gray picture" : "");
      // Each row is anchored to the filter on the same kind of picture, since the input changes
      // the speed.
      add(name, grayPicture ? "gray of a gray picture" : "gray", standardSizes(),
          [row, grayPicture](benchmark::State& state, Size size) {
            auto in = photo(size);
            if (grayPicture) convertGray(in.data(), in.data(), size.width, size.height);
            std::vector<int32_t> out(in.size());
            for (auto _ : state) {
              // The whole picture goes in as one long row, in a single call.
              row(in.data(), out.data(), static_cast<size_t>(size.pixels()), nullptr);
              benchmark::DoNotOptimize(out.data());
              benchmark::ClobberMemory();
            }
            setPixels(state, size);
          });
    }
  }
  add("literal gray", "gray", standardSizes(), [](benchmark::State& state, Size size) {
    const auto in = photo(size);
    std::vector<int32_t> out(in.size());
    for (auto _ : state) {
      ref::convertGray(in.data(), out.data(), size.width, size.height);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  });
  addInPlace("single", convertSingle, ref::convertSingle);
  addInPlace("ink", convertInk, ref::convertInk);
  // Every ink row this processor runs, on one buffer as above.
  for (const auto& variant : kInkRows) {
    if (!variant.runsHere()) continue;
    const InkRowFn row = variant.row;
    add(std::string("ink row ") + variant.name, "ink", standardSizes(),
        [row](benchmark::State& state, Size size) {
          auto p = photo(size);
          for (auto _ : state) {
            row(p.data(), static_cast<size_t>(size.pixels()));
            benchmark::DoNotOptimize(p.data());
            benchmark::ClobberMemory();
          }
          setPixels(state, size);
        });
  }
  addInPlace("negative", convertNegative, ref::convertNegative);

#if KESTA_HAVE_OPENCV
  add(kCvtColor, "floor: memcpy", standardSizes(), [](benchmark::State& state, Size size) {
    cv::setNumThreads(1);
    auto in = photo(size);
    // Wraps the vector's memory without copying it, so `in` must outlive `src`.
    cv::Mat src(size.height, size.width, CV_8UC4, in.data());
    cv::Mat gray(size.height, size.width, CV_8UC1);
    // Allocated up front with the size and type cvtColor produces, so the timed loop reuses the
    // memory.
    cv::Mat dst(size.height, size.width, CV_8UC4);
    for (auto _ : state) {
      cv::cvtColor(src, gray, cv::COLOR_BGRA2GRAY);
      // Expanding back to four channels makes the output 4 bytes per pixel, as the filters write.
      cv::cvtColor(gray, dst, cv::COLOR_GRAY2BGRA);
      benchmark::DoNotOptimize(dst.data);
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  });
#endif
});

}  // namespace
}  // namespace kesta::bench
