// Wall time of every method on one picture, for a build without Google Benchmark (the cross
// trees, run under qemu-user): the median of five calls, in milliseconds, at the thread count
// KESTA_THREADS gives.
//
//   kesta_wall_time [WIDTH HEIGHT]      default 2000 1500
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "enhance/image_enhance.h"
#include "enhance/word_enhance.h"
#include "filters/point.h"
#include "filters/relief.h"
#include "filters/sketch.h"
#include "filters/strokes.h"
#include "raster/dither.h"
#include "raster/dots.h"
#include "tests/support/pictures.h"

int main(int argc, char** argv) {
  // Both sizes must be given: with a single argument argc is 2, so it is ignored and the run uses
  // 2000 by 1500.
  const int width = argc > 2 ? std::atoi(argv[1]) : 2000;
  const int height = argc > 2 ? std::atoi(argv[2]) : 1500;
  const std::vector<int32_t> photo = kesta::test::photo(width, height, 1);
  const size_t n = photo.size();
  // The calls below share these buffers by reference, so a method that is not fresh finds in them
  // whatever the one before it left.
  std::vector<int32_t> a(n), b(n);
  std::vector<int8_t> dots(n), packed(n);
  // Filled once, outside the timing, as input for the packing entry; no other entry touches it.
  kesta::convertArgbToGrayscale(photo.data(), width, height, width, dots.data());
  using Call = std::function<void()>;
  // In-place methods start from a fresh copy, made outside the timing.
  struct Method {
    const char* name;
    bool fresh;
    Call call;
  };
  const std::vector<Method> methods = {
      {"gray", false, [&] { kesta::convertGray(photo.data(), a.data(), width, height); }},
      {"single", true, [&] { kesta::convertSingle(a.data(), width, height); }},
      {"ink", true, [&] { kesta::convertInk(a.data(), width, height); }},
      {"negative", true, [&] { kesta::convertNegative(a.data(), width, height); }},
      {"relief", true, [&] { kesta::convertRelief(a.data(), width, height); }},
      {"strokes", true, [&] { kesta::convertStrokes(a.data(), b.data(), width, height, true); }},
      {"sketch", true, [&] { kesta::convertSketch(b.data(), a.data(), width, height); }},
      {"word enhance r7", false, [&] { kesta::wordEnhance(photo.data(), a.data(), width, height, 7, 4); }},
      {"word enhance r7 g1000", false,
       [&] { kesta::wordEnhance(photo.data(), a.data(), width, height, 7, 1000); }},
      {"image enhance r7", false, [&] { kesta::imageEnhance(photo.data(), a.data(), width, height, 7, 4); }},
      {"image enhance r7 g1000", false,
       [&] { kesta::imageEnhance(photo.data(), a.data(), width, height, 7, 1000); }},
      {"dither", true, [&] { kesta::doDither(a.data(), width, height); }},
      {"dots", false,
       [&] {
         // The result goes into a, viewed as bytes, so that dots stays as packing needs it. With
         // four bytes per element, a has ample room for the n bytes that dots holds.
         kesta::convertArgbToGrayscale(photo.data(), width, height, width,
                                       reinterpret_cast<int8_t*>(a.data()));
       }},
      {"packing", false,
       [&] { kesta::createRawMonochromeData(dots.data(), static_cast<int>(n), packed.data()); }},
  };
  // Read only for the heading. getenv gives null when the variable is unset, and null must not
  // reach %s.
  const char* threads = std::getenv("KESTA_THREADS");
  std::printf("%dx%d, KESTA_THREADS=%s\n", width, height, threads != nullptr ? threads : "(unset)");
  for (const auto& m : methods) {
    std::vector<double> ms;
    for (int r = 0; r < 5; ++r) {
      // Without this, the second of the five calls would work on the first one's output.
      if (m.fresh) a = photo;
      const auto t0 = std::chrono::steady_clock::now();
      m.call();
      // The end time is taken while the argument is evaluated, before push_back runs, so growing
      // ms is not measured.
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                       .count());
    }
    // Sorting puts the median at index 2: 9, 4, 5, 4, 6 becomes 4, 4, 5, 6, 9 and prints 5, so one
    // slow call does not shift it. The index must change along with the number of calls.
    std::sort(ms.begin(), ms.end());
    std::printf("%-24s %10.2f ms\n", m.name, ms[2]);
  }
  return 0;
}
