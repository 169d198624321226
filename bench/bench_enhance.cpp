// The two enhancements at radius 1 to 30 (and on the baseline's rows beside the run-time choice
// at radius 1 and 7), their literal versions at the small radii, and the
// nearest thing a user would pick instead: OpenCV's normalised box mean and box mean of squares
// in float64 (one channel for the text, three for the image). Each family also reports the
// share of pixels (channels for the image) that the certificate left to the literal fallback,
// on the photo and on a picture of random words at the benchmark's maxGain, and on the photo
// with the gain all but uncapped.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "enhance/enhance_drivers.h"
#include "enhance/image_enhance.h"
#include "enhance/word_enhance.h"
#include "tests/reference/enhance_ref.h"

#if KESTA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace kesta::bench {
namespace {

constexpr int kRadii[] = {1, 3, 7, 15, 30};
constexpr int kMaxGain = 4;

std::vector<Size> enhanceSizes() { return {{576, 1024}, {2000, 1500}}; }

std::vector<int32_t> randomWords(Size size) {
  std::mt19937 rng(99);
  std::vector<int32_t> p(static_cast<size_t>(size.pixels()));
  for (auto& v : p) v = static_cast<int32_t>(rng());
  return p;
}

// Fallbacks per handled pixel (text) or per handled channel (image), in percent.
double fallbackPercent(bool text, const std::vector<int32_t>& src, Size size, int radius,
                       int maxGain = kMaxGain) {
  std::vector<int32_t> dst(src.size());
  const enhance::Policy policy;  // the library's, whose drivers count their fallbacks
  const enhance::Outcome run =
      text ? enhance::wordEnhanceWith(src.data(), dst.data(), size.width, size.height, radius,
                                      maxGain, policy)
           : enhance::imageEnhanceWith(src.data(), dst.data(), size.width, size.height, radius,
                                       maxGain, policy);
  const double positions = static_cast<double>(size.width - 2 * radius - 1) *
                           static_cast<double>(size.height - 2 * radius - 1);
  return 100.0 * static_cast<double>(run.fallbacks) / (positions * (text ? 1.0 : 3.0));
}

template <typename Filter>
void runEnhance(benchmark::State& state, Size size, Filter filter) {
  const auto picture = photo(size);
  std::vector<int32_t> dst(picture.size());
  for (auto _ : state) {
    if (!filter(picture.data(), dst.data(), size.width, size.height)) {
      state.SkipWithError("no working memory");
      break;
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  setPixels(state, size);
}

std::string family(const char* what, int radius) {
  return std::string(what) + " r" + std::to_string(radius);
}

// The baseline's rows (SSE2 on x86, the plain or NEON rows on ARM) in place of the run-time
// choice: their ratio to the library is what the AVX2 rows gain.
enhance::Policy baselineRows() {
  enhance::Policy policy;
  // The widest row that asks no question of the processor.
  auto widestBaseline = [](const auto& table) {
    auto chosen = table[0];
    for (const auto& v : table) {
      if (v.supported == nullptr) chosen = v;
    }
    return chosen;
  };
  policy.rows.slide = widestBaseline(enhance::kSlideDownRows);
  policy.rows.prefix = widestBaseline(enhance::kPrefixSumsRows);
  policy.rows.certify = widestBaseline(enhance::kCertifyRows);
  policy.rows.capped = widestBaseline(enhance::kCappedRows);
  policy.rows.squares = widestBaseline(enhance::kPictureSquaresRows);
  return policy;
}

Registrar registrar([] {
  for (int radius : kRadii) {
    add(family("word enhance", radius), family("opencv box mean+var 1ch", radius),
        enhanceSizes(), [radius](benchmark::State& state, Size size) {
          runEnhance(state, size, [radius](const int32_t* s, int32_t* d, int w, int h) {
            return kesta::wordEnhance(s, d, w, h, radius, kMaxGain);
          });
          state.counters["fallback% photo"] = fallbackPercent(true, photo(size), size, radius);
          state.counters["fallback% random"] =
              fallbackPercent(true, randomWords(size), size, radius);
          // Uncapped gains leave the most pixels to the bracket.
          state.counters["fallback% photo g1000"] =
              fallbackPercent(true, photo(size), size, radius, 1000);
        });
    add(family("image enhance", radius), family("opencv box mean+var 3ch", radius),
        enhanceSizes(), [radius](benchmark::State& state, Size size) {
          runEnhance(state, size, [radius](const int32_t* s, int32_t* d, int w, int h) {
            return kesta::imageEnhance(s, d, w, h, radius, kMaxGain);
          });
          state.counters["fallback% photo"] = fallbackPercent(false, photo(size), size, radius);
          state.counters["fallback% random"] =
              fallbackPercent(false, randomWords(size), size, radius);
          state.counters["fallback% photo g1000"] =
              fallbackPercent(false, photo(size), size, radius, 1000);
        });
  }
  // At maxGain 4 every window at radius 3 or more is capped (no certificate); an all but
  // uncapped gain runs the certificate on every window.
  for (int radius : kRadii) {
    add(family("word enhance g1000", radius), family("opencv box mean+var 1ch", radius),
        enhanceSizes(), [radius](benchmark::State& state, Size size) {
          runEnhance(state, size, [radius](const int32_t* s, int32_t* d, int w, int h) {
            return kesta::wordEnhance(s, d, w, h, radius, 1000);
          });
        });
    add(family("image enhance g1000", radius), family("opencv box mean+var 3ch", radius),
        enhanceSizes(), [radius](benchmark::State& state, Size size) {
          runEnhance(state, size, [radius](const int32_t* s, int32_t* d, int w, int h) {
            return kesta::imageEnhance(s, d, w, h, radius, 1000);
          });
        });
  }
  // The same at radius 1 and 7 on the baseline's rows, beside the library's run-time choice.
  for (int radius : {1, 7}) {
    for (int maxGain : {kMaxGain, 1000}) {
      const std::string gain = maxGain == kMaxGain ? "" : " g1000";
      add(family(("word enhance" + gain + " baseline rows").c_str(), radius),
          family(("word enhance" + gain).c_str(), radius), enhanceSizes(),
          [radius, maxGain](benchmark::State& state, Size size) {
            runEnhance(state, size, [radius, maxGain](const int32_t* s, int32_t* d, int w, int h) {
              return enhance::wordEnhanceWith(s, d, w, h, radius, maxGain, baselineRows()).done;
            });
          });
      add(family(("image enhance" + gain + " baseline rows").c_str(), radius),
          family(("image enhance" + gain).c_str(), radius), enhanceSizes(),
          [radius, maxGain](benchmark::State& state, Size size) {
            runEnhance(state, size, [radius, maxGain](const int32_t* s, int32_t* d, int w, int h) {
              return enhance::imageEnhanceWith(s, d, w, h, radius, maxGain, baselineRows()).done;
            });
          });
    }
  }
  // The whole-picture variances alone: the sequential sums of the chosen row (as when the
  // histograms' memory cannot be had), and the histograms stepped chunk by chunk at 1 and 4
  // threads (bands of the chunks).
  for (int threads : {0, 1, 4}) {
    const std::string name = threads == 0 ? "picture variances literal"
                                          : "picture variances x" + std::to_string(threads);
    add(name, threads == 0 ? "" : "picture variances literal",
        {{384, 512}, {576, 1024}, {2000, 1500}, {4000, 3000}},
        [threads](benchmark::State& state, Size size) {
          const auto picture = photo(size);
          const char* old = std::getenv("KESTA_THREADS");
          const std::string before = old != nullptr ? old : "";
          setenv("KESTA_THREADS", std::to_string(threads == 0 ? 1 : threads).c_str(), 1);
          if (threads == 0) enhance::setVarianceStepsForTesting(enhance::VarianceSteps::kNoMemory);
          const enhance::PictureSquaresFn squares = enhance::Policy().rows.squares.row;
          for (auto _ : state) {
            double gv[3];
            enhance::pictureVariances(picture.data(), size.width, size.height, squares, gv);
            benchmark::DoNotOptimize(gv);
          }
          enhance::setVarianceStepsForTesting(enhance::VarianceSteps::kDefault);
          if (old != nullptr) {
            setenv("KESTA_THREADS", before.c_str(), 1);
          } else {
            unsetenv("KESTA_THREADS");
          }
          setPixels(state, size);
        });
  }
  // The literal versions cost (2r+1)² operations per pixel and statistic: the printer size and
  // the small radii only. Their ratio to the library is the speed-up.
  for (int radius : {1, 3, 7}) {
    add(family("word enhance literal", radius), family("word enhance", radius), {{576, 1024}},
        [radius](benchmark::State& state, Size size) {
          runEnhance(state, size, [radius](const int32_t* s, int32_t* d, int w, int h) {
            kesta::ref::wordEnhance(s, d, w, h, radius, kMaxGain);
            return true;
          });
        });
    add(family("image enhance literal", radius), family("image enhance", radius),
        {{576, 1024}}, [radius](benchmark::State& state, Size size) {
          runEnhance(state, size, [radius](const int32_t* s, int32_t* d, int w, int h) {
            kesta::ref::imageEnhance(s, d, w, h, radius, kMaxGain);
            return true;
          });
        });
  }
#if KESTA_HAVE_OPENCV
  cv::setNumThreads(1);
  for (int radius : kRadii) {
    for (int channels : {1, 3}) {
      const std::string name =
          family(channels == 1 ? "opencv box mean+var 1ch" : "opencv box mean+var 3ch", radius);
      add(name, "", enhanceSizes(), [radius, channels](benchmark::State& state, Size size) {
        const auto picture = photo(size);
        cv::Mat src(size.height, size.width, channels == 1 ? CV_8UC1 : CV_8UC3);
        for (int y = 0; y < size.height; ++y) {
          uint8_t* row = src.ptr<uint8_t>(y);
          for (int x = 0; x < size.width; ++x) {
            const uint32_t p = static_cast<uint32_t>(
                picture[static_cast<size_t>(y) * static_cast<size_t>(size.width) +
                        static_cast<size_t>(x)]);
            if (channels == 1) {
              row[x] = static_cast<uint8_t>(p);
            } else {
              row[3 * x] = static_cast<uint8_t>(p);
              row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
              row[3 * x + 2] = static_cast<uint8_t>(p >> 16);
            }
          }
        }
        const int type = channels == 1 ? CV_64FC1 : CV_64FC3;
        cv::Mat mean(size.height, size.width, type);
        cv::Mat meanOfSquares(size.height, size.width, type);
        const cv::Size k(2 * radius + 1, 2 * radius + 1);
        for (auto _ : state) {
          cv::boxFilter(src, mean, CV_64F, k, cv::Point(-1, -1), true);
          cv::sqrBoxFilter(src, meanOfSquares, CV_64F, k, cv::Point(-1, -1), true);
          benchmark::DoNotOptimize(mean.data);
          benchmark::DoNotOptimize(meanOfSquares.data);
          benchmark::ClobberMemory();
        }
        setPixels(state, size);
      });
    }
  }
#endif
});

}  // namespace
}  // namespace kesta::bench
