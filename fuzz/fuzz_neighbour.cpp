// Relief and edge strokes against their literal versions, on fuzzer-chosen sizes, pixels and
// stroke polarity. Both buffers of the strokes are compared: the gray picture left in `pixels`
// and the result in `strokes`, which starts as garbage.
#include <cstdint>
#include <vector>

#include "filters/relief.h"
#include "filters/strokes.h"
#include "fuzz/fuzz_support.h"
#include "tests/reference/neighbour_ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool strokes = in.ConsumeBool();
  const bool bright = in.ConsumeBool();
  const int width = kesta::fuzz::smallSize(in, 80);
  const int height = kesta::fuzz::smallSize(in, 80);
  const std::vector<int32_t> picture = kesta::fuzz::picture(in, width, height);

  std::vector<int32_t> want = picture;
  std::vector<int32_t> got = picture;
  if (!strokes) {
    kesta::ref::convertRelief(want.data(), width, height);
    kesta::convertRelief(got.data(), width, height);
    kesta::fuzz::expectEqual("convertRelief", want, got);
    return 0;
  }
  std::vector<int32_t> wantStrokes(picture.size(), 0x13579BDF);
  std::vector<int32_t> gotStrokes(picture.size(), 0x2468ACE0);
  kesta::ref::convertStrokes(want.data(), wantStrokes.data(), width, height, bright);
  kesta::convertStrokes(got.data(), gotStrokes.data(), width, height, bright);
  kesta::fuzz::expectEqual(bright ? "convertStrokes bright" : "convertStrokes dark", wantStrokes,
                           gotStrokes);
  kesta::fuzz::expectEqual("convertStrokes gray pixels", want, got);
  return 0;
}
