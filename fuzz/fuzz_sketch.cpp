// The pencil sketch against its literal version: result, and the blurred values it leaves in
// `pixels`, on fuzzer-chosen sizes (rows and columns long enough for every one of the 121 taps
// to fall inside) and pixels, on every vector path this processor can run (the public entry
// takes the widest). `sketch` starts as garbage; its entry content must not matter.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "filters/sketch.h"
#include "filters/sketch_internal.h"
#include "fuzz/fuzz_support.h"
#include "tests/reference/sketch_ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  int width = kesta::fuzz::smallSize(in, 64);
  int height = kesta::fuzz::smallSize(in, 64);
  if (in.ConsumeBool()) {
    // A long thin strip, from a little shorter than the blur's taps to a little longer than
    // twice them: the blur's full width inside a row or a column, or just not.
    using kesta::sketch_detail::kTaps;
    constexpr int kSlack = 20;
    if (in.ConsumeBool()) {
      width = in.ConsumeIntegralInRange<int>(kTaps - kSlack, 2 * kTaps + kSlack);
      height %= 4;
    } else {
      height = in.ConsumeIntegralInRange<int>(kTaps - kSlack, 2 * kTaps + kSlack);
      width %= 4;
    }
  }
  const std::vector<int32_t> picture = kesta::fuzz::picture(in, width, height);

  std::vector<int32_t> wantPixels = picture;
  std::vector<int32_t> wantSketch(picture.size(), 0x7F00FF01);
  kesta::ref::convertSketch(wantSketch.data(), wantPixels.data(), width, height);

  std::vector<int32_t> gotPixels = picture;
  std::vector<int32_t> gotSketch(picture.size(), static_cast<int32_t>(0x80FF00FEu));
  if (!kesta::convertSketch(gotSketch.data(), gotPixels.data(), width, height)) {
    kesta::fuzz::fail("sketch memory");
  }
  kesta::fuzz::expectEqual("convertSketch", wantSketch, gotSketch);
  kesta::fuzz::expectEqual("convertSketch blurred pixels", wantPixels, gotPixels);

  namespace sd = kesta::sketch_detail;
  for (const auto& entry : sd::kSketchKernels) {
    if (!entry.runsHere() || &entry == &kesta::chosenRow(sd::kSketchKernels)) continue;
    gotPixels = picture;
    std::fill(gotSketch.begin(), gotSketch.end(), 0x0BADF00D);
    if (!sd::convertSketchWith(entry, gotSketch.data(), gotPixels.data(), width, height)) {
      kesta::fuzz::fail(entry.name);
    }
    kesta::fuzz::expectEqual(entry.name, wantSketch, gotSketch);
    kesta::fuzz::expectEqual(entry.name, wantPixels, gotPixels);
  }
  return 0;
}
