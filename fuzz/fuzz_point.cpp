// The point filters against their literal versions, on fuzzer-chosen sizes and pixels.
// convertGray also runs with one buffer for input and output, as a VM that hands out the
// array's own storage twice makes it.
#include <cstdint>
#include <vector>

#include "filters/point.h"
#include "fuzz/fuzz_support.h"
#include "tests/reference/reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int which = in.ConsumeIntegralInRange<int>(0, 3);
  const int width = kesta::fuzz::smallSize(in, 96);
  const int height = kesta::fuzz::smallSize(in, 96);
  const std::vector<int32_t> picture = kesta::fuzz::picture(in, width, height);
  const size_t n = picture.size();

  std::vector<int32_t> want = picture;
  std::vector<int32_t> got = picture;
  switch (which) {
    case 0: {
      std::vector<int32_t> out(n, 0x5A5A5A5A);
      kesta::ref::convertGray(picture.data(), want.data(), width, height);
      kesta::convertGray(picture.data(), out.data(), width, height);
      kesta::fuzz::expectEqual("convertGray", want, out);
      kesta::convertGray(got.data(), got.data(), width, height);
      kesta::fuzz::expectEqual("convertGray in place", want, got);
      return 0;
    }
    case 1:
      kesta::ref::convertSingle(want.data(), width, height);
      kesta::convertSingle(got.data(), width, height);
      kesta::fuzz::expectEqual("convertSingle", want, got);
      return 0;
    case 2:
      kesta::ref::convertInk(want.data(), width, height);
      kesta::convertInk(got.data(), width, height);
      kesta::fuzz::expectEqual("convertInk", want, got);
      return 0;
    default:
      kesta::ref::convertNegative(want.data(), width, height);
      kesta::convertNegative(got.data(), width, height);
      kesta::fuzz::expectEqual("convertNegative", want, got);
      return 0;
  }
}
