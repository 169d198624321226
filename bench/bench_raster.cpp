// The print raster: dither beside a plain sequential Floyd-Steinberg loop, dot bytes and packing
// beside the memcpy floor, and their literal versions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "raster/dither.h"
#include "raster/dots.h"
#include "raster/dots_rows.h"
#include "raster/pack_rows.h"
#include "tests/reference/reference.h"

namespace kesta::bench {
namespace {

// What a user would write instead: the three passes of the dither as one plain C loop over the
// picture, in raster order, with the same shares.
void ditherPlainLoop(int32_t* p, int width, int height) {
  const size_t n = (size_t)width * (size_t)height;
  for (size_t i = 0; i < n; ++i) p[i] = (p[i] >> 8) & 0xFF;
  for (int y = 0; y < height; ++y) {
    int32_t* row = p + (size_t)y * (size_t)width;
    int32_t* below = row + width;
    const int last = y == height - 1;
    for (int x = 0; x < width; ++x) {
      const int32_t v = row[x];
      const int32_t nv = v > 127 ? 255 : 0;
      const int32_t e = v - nv;
      row[x] = nv;
      if (x < width - 1) row[x + 1] += (7 * e) / 16;
      if (!last) {
        if (x > 0) below[x - 1] += (3 * e) / 16;
        below[x] += (5 * e) / 16;
        if (x < width - 1) below[x + 1] += e / 16;
      }
    }
  }
  for (size_t i = 0; i < n; ++i) p[i] = (p[i] & 0xFF) * 0x010101;
}

// The dither's output: the words the dot conversion is given on the print path.
std::vector<int32_t> dithered(Size size) {
  auto p = photo(size);
  doDither(p.data(), size.width, size.height);
  return p;
}

int paddedWidth(int width) { return (width + 7) / 8 * 8 + 8; }

Registrar registrar([] {
  add("dither plain loop", "", standardSizes(), inPlaceOnFreshCopy(ditherPlainLoop));
  add("dither", "dither plain loop", standardSizes(), inPlaceOnFreshCopy(doDither));
  add("literal dither", "dither", standardSizes(), inPlaceOnFreshCopy(ref::doDither));

  add("dots", "floor: memcpy", standardSizes(), [](benchmark::State& state, Size size) {
    const auto in = dithered(size);
    const int pw = paddedWidth(size.width);
    std::vector<int8_t> dots(static_cast<size_t>(pw) * static_cast<size_t>(size.height));
    for (auto _ : state) {
      convertArgbToGrayscale(in.data(), size.width, size.height, pw, dots.data());
      benchmark::DoNotOptimize(dots.data());
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  });
  // Every dot row this processor runs, over a dithered picture as one row.
  for (const auto& variant : kDotsRows) {
    if (!variant.runsHere()) continue;
    const DotsRowFn row = variant.row;
    add(std::string("dots row ") + variant.name, "dots", standardSizes(),
        [row](benchmark::State& state, Size size) {
          const auto in = dithered(size);
          std::vector<int8_t> dots(in.size());
          for (auto _ : state) {
            row(in.data(), in.size(), dots.data());
            benchmark::DoNotOptimize(dots.data());
            benchmark::ClobberMemory();
          }
          setPixels(state, size);
        });
  }
  add("literal dots", "dots", standardSizes(), [](benchmark::State& state, Size size) {
    const auto in = dithered(size);
    const int pw = paddedWidth(size.width);
    std::vector<int8_t> dots(static_cast<size_t>(pw) * static_cast<size_t>(size.height));
    for (auto _ : state) {
      ref::convertArgbToGrayscale(in.data(), size.width, size.height, pw, dots.data());
      benchmark::DoNotOptimize(dots.data());
      benchmark::ClobberMemory();
    }
    setPixels(state, size);
  });

  // Packing one dot byte per pixel of the picture (its dot bytes without padding).
  enum class Packer { kFast, kPlainRow, kLiteral };
  auto packBody = [](Packer packer) {
    return [packer](benchmark::State& state, Size size) {
      const auto in = dithered(size);
      const int length = static_cast<int>(size.pixels());
      std::vector<int8_t> dots(in.size());
      convertArgbToGrayscale(in.data(), size.width, size.height, size.width, dots.data());
      std::vector<int8_t> packed(dots.size());
      for (auto _ : state) {
        switch (packer) {
          case Packer::kFast: createRawMonochromeData(dots.data(), length, packed.data()); break;
          case Packer::kPlainRow: PackRow_C(dots.data(), dots.size() / 8, packed.data()); break;
          case Packer::kLiteral:
            ref::createRawMonochromeData(dots.data(), length, packed.data());
            break;
        }
        benchmark::DoNotOptimize(packed.data());
        benchmark::ClobberMemory();
      }
      setPixels(state, size);
    };
  };
  add("packing", "floor: memcpy", standardSizes(), packBody(Packer::kFast));
  // The plain row packs the groups only, without zeroing the rest of the result.
  add("packing plain row", "packing", standardSizes(), packBody(Packer::kPlainRow));
  add("literal packing", "packing", standardSizes(), packBody(Packer::kLiteral));
});

}  // namespace
}  // namespace kesta::bench
