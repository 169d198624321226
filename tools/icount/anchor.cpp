// The OpenCV operations the methods are compared with, counted the same way as the driver's
// calls (see rounds.h), on one thread, outputs allocated once before the rounds:
//
//   cvtColor    BGRA -> GRAY -> BGRA, for the point filters
//   sobel       Sobel in x and in y to 16 bits, abs of each to 8 bits, their sum: relief, strokes
//   gauss       GaussianBlur 121 x 121, sigma 20, on float: the sketch's blur
//   box1, box3  boxFilter + sqrBoxFilter to double, radius 7, normalised, on one channel and on
//               three: the enhancements' window means and means of squares
//
//   icount_anchor NAME colour|gray|text ROUNDS CALLS
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/icount/rounds.h"

int main(int argc, char** argv) {
  using namespace kesta::icount;
  const std::vector<std::string> names = {"cvtColor", "sobel", "gauss", "box1", "box3"};
  const Args args = parseArgs(argc, argv, names);
  cv::setNumThreads(0);
  std::vector<int32_t> picture = kesta::test::makeScene(args.scene, kWidth, kHeight, kSeed);
  const cv::Mat bgra(kHeight, kWidth, CV_8UC4, picture.data());  // little-endian ARGB words
  cv::Mat gray8;
  cv::cvtColor(bgra, gray8, cv::COLOR_BGRA2GRAY);
  cv::Mat bgr;
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  cv::Mat inverseBlue(kHeight, kWidth, CV_32F);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      inverseBlue.at<float>(y, x) = static_cast<float>(255 - bgra.at<cv::Vec4b>(y, x)[0]);
    }
  }
  cv::Mat lowByte(kHeight, kWidth, CV_8UC1);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) lowByte.at<uint8_t>(y, x) = bgra.at<cv::Vec4b>(y, x)[0];
  }

  cv::Mat g1(kHeight, kWidth, CV_8UC1), out4(kHeight, kWidth, CV_8UC4);
  cv::Mat dx(kHeight, kWidth, CV_16S), dy(kHeight, kWidth, CV_16S);
  cv::Mat ax(kHeight, kWidth, CV_8UC1), ay(kHeight, kWidth, CV_8UC1), edges(kHeight, kWidth, CV_8UC1);
  cv::Mat blurred(kHeight, kWidth, CV_32F);
  const int channels = args.what == "box3" ? 3 : 1;
  const int type = channels == 1 ? CV_64FC1 : CV_64FC3;
  cv::Mat mean(kHeight, kWidth, type), meanOfSquares(kHeight, kWidth, type);
  const cv::Size window(2 * 7 + 1, 2 * 7 + 1);

  std::function<const cv::Mat&()> op;
  if (args.what == "cvtColor") {
    op = [&]() -> const cv::Mat& {
      cv::cvtColor(bgra, g1, cv::COLOR_BGRA2GRAY);
      cv::cvtColor(g1, out4, cv::COLOR_GRAY2BGRA);
      return out4;
    };
  } else if (args.what == "sobel") {
    op = [&]() -> const cv::Mat& {
      cv::Sobel(gray8, dx, CV_16S, 1, 0);
      cv::Sobel(gray8, dy, CV_16S, 0, 1);
      cv::convertScaleAbs(dx, ax);
      cv::convertScaleAbs(dy, ay);
      cv::add(ax, ay, edges);
      return edges;
    };
  } else if (args.what == "gauss") {
    op = [&]() -> const cv::Mat& {
      cv::GaussianBlur(inverseBlue, blurred, cv::Size(121, 121), 20.0, 20.0);
      return blurred;
    };
  } else {
    const cv::Mat& src = channels == 1 ? lowByte : bgr;
    op = [&, src]() -> const cv::Mat& {
      cv::boxFilter(src, mean, CV_64F, window, cv::Point(-1, -1), true);
      cv::sqrBoxFilter(src, meanOfSquares, CV_64F, window, cv::Point(-1, -1), true);
      return meanOfSquares;
    };
  }

  uint64_t first = 0;
  for (int i = 0; i < args.calls; ++i) {
    const cv::Mat& r = op();
    if (i == 0) first = digest(r.data, r.total() * r.elemSize());
  }
  std::printf("digest %016llx\n", static_cast<unsigned long long>(first));
  std::printf("units %zu\n", picture.size());
  return 0;
}
