// The print raster against its literal versions: the dither on fuzzer-chosen pictures, the dot
// bytes with every padding, the packing on any dot bytes (not only 0 and 1) and any length.
// Output buffers start as garbage so that an element left unwritten shows.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "raster/dither.h"
#include "raster/dots.h"
#include "tests/reference/reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int which = in.ConsumeIntegralInRange<int>(0, 2);
  if (which == 2) {
    const int length = kesta::fuzz::smallSize(in, 4096);
    const bool anyBytes = in.ConsumeBool();
    std::vector<uint8_t> raw = in.ConsumeBytes<uint8_t>(static_cast<size_t>(length));
    raw.resize(static_cast<size_t>(length), 1);
    std::vector<int8_t> dots(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      dots[i] = static_cast<int8_t>(anyBytes ? raw[i] : raw[i] & 1);
    }
    std::vector<int8_t> want(dots.size(), 0x55);
    std::vector<int8_t> got(dots.size(), 0x2A);
    kesta::ref::createRawMonochromeData(dots.data(), length, want.data());
    kesta::createRawMonochromeData(dots.data(), length, got.data());
    kesta::fuzz::expectEqual("createRawMonochromeData", want, got);
    return 0;
  }
  const int width = kesta::fuzz::smallSize(in, 128);
  const int height = kesta::fuzz::smallSize(in, 64);
  const int extra = kesta::fuzz::smallSize(in, 40);
  const std::vector<int32_t> picture = kesta::fuzz::picture(in, width, height);
  if (which == 0) {
    std::vector<int32_t> want = picture;
    std::vector<int32_t> got = picture;
    kesta::ref::doDither(want.data(), width, height);
    kesta::doDither(got.data(), width, height);
    kesta::fuzz::expectEqual("doDither", want, got);
    return 0;
  }
  const int paddedWidth = width + extra;
  const size_t length = static_cast<size_t>(height) * static_cast<size_t>(paddedWidth);
  std::vector<int8_t> want(length, 0x55);
  std::vector<int8_t> got(length, 0x2A);
  kesta::ref::convertArgbToGrayscale(picture.data(), width, height, paddedWidth, want.data());
  kesta::convertArgbToGrayscale(picture.data(), width, height, paddedWidth, got.data());
  kesta::fuzz::expectEqual("convertArgbToGrayscale", want, got);
  return 0;
}
