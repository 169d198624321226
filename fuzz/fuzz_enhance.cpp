// Text and image enhancement against their literal versions, on fuzzer-chosen sizes, radius,
// maximum gain and pixels. `dst` starts as garbage: the positions that are not handled must keep
// it, bit for bit.
#include <climits>
#include <cstdint>
#include <vector>

#include "enhance/image_enhance.h"
#include "enhance/word_enhance.h"
#include "fuzz/fuzz_support.h"
#include "tests/reference/enhance_ref.h"

// Draws all parameters before the picture, whose random words use up the remaining input;
// reordering the draws changes what a saved input replays.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const int kGains[] = {-1, 0, 1, 2, 4, 10, 1000, INT_MIN, INT_MAX};
  const bool image = in.ConsumeBool();
  // The range is inclusive, so g runs 0 to 9 over nine table entries: 0 to 8 pick an entry, 9
  // draws an arbitrary int.
  const size_t g = in.ConsumeIntegralInRange<size_t>(0, sizeof kGains / sizeof kGains[0]);
  const int maxGain = g < sizeof kGains / sizeof kGains[0] ? kGains[g] : in.ConsumeIntegral<int>();
  const int radius = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 3)
                                      : in.ConsumeIntegralInRange<int>(0, 24);
  const int width = kesta::fuzz::smallSize(in, 48);
  const int height = kesta::fuzz::smallSize(in, 48);
  const std::vector<int32_t> src = kesta::fuzz::picture(in, width, height);

  std::vector<int32_t> want(src.size());
  // Each word carries its own index, at most 48 * 48 - 1 = 2303, so a word copied from another
  // position shows as well as an overwritten one.
  for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<int32_t>(0x5EED0000u + i);
  // Copied before the reference writes to `want`, so positions neither version handles compare
  // equal.
  std::vector<int32_t> got = want;
  if (image) {
    kesta::ref::imageEnhance(src.data(), want.data(), width, height, radius, maxGain);
    // A false return aborts here, so a failed allocation is not reported as a pixel mismatch.
    if (!kesta::imageEnhance(src.data(), got.data(), width, height, radius, maxGain)) {
      kesta::fuzz::fail("imageEnhance memory");
    }
    kesta::fuzz::expectEqual("imageEnhance", want, got);
  } else {
    kesta::ref::wordEnhance(src.data(), want.data(), width, height, radius, maxGain);
    if (!kesta::wordEnhance(src.data(), got.data(), width, height, radius, maxGain)) {
      kesta::fuzz::fail("wordEnhance memory");
    }
    kesta::fuzz::expectEqual("wordEnhance", want, got);
  }
  return 0;
}
