// Shared pieces of the libFuzzer targets: turning the fuzzer's bytes into sizes, parameters and
// pictures, and failing loudly (abort, so libFuzzer keeps the input) on the first difference.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kesta::fuzz {

[[noreturn]] inline void fail(const char* what, long index, long long want, long long got) {
  std::fprintf(stderr, "MISMATCH %s at %ld: reference %lld, fast %lld\n", what, index, want, got);
  std::abort();
}

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "FAILED %s\n", what);
  std::abort();
}

template <typename T>
void expectEqual(const char* what, const std::vector<T>& want, const std::vector<T>& got) {
  if (want.size() != got.size()) {
    fail(what, -1, static_cast<long long>(want.size()), static_cast<long long>(got.size()));
  }
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != got[i]) {
      fail(what, static_cast<long>(i), static_cast<long long>(want[i]),
           static_cast<long long>(got[i]));
    }
  }
}

// A size in 0..max, small values likelier (border and tail paths live there).
inline int smallSize(FuzzedDataProvider& in, int max) {
  const int s = in.ConsumeIntegralInRange<int>(0, max);
  return in.ConsumeBool() ? s % 9 : s;
}

// Pixel words of a picture. The first byte picks a style so that the fuzzer reaches the
// interesting pictures (flat areas, near grays, two levels) without having to spell every
// word; words past the end of the input continue from a generator seeded by the input.
inline std::vector<int32_t> picture(FuzzedDataProvider& in, int width, int height) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  const uint8_t style = in.ConsumeIntegral<uint8_t>();
  const uint32_t a = in.ConsumeIntegral<uint32_t>();
  const uint32_t b = in.ConsumeIntegral<uint32_t>();
  uint32_t state = a ^ (b * 2654435761u) ^ 0x9E3779B9u;
  auto next = [&]() {
    if (in.remaining_bytes() >= 4) return in.ConsumeIntegral<uint32_t>();
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  std::vector<int32_t> p(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = next();
    uint32_t w = r;
    switch (style % 6) {
      case 0: break;                                                      // any word
      case 1: w = (r & 1) ? a : b; break;                                 // two colours
      case 2: w = (r & 0xFF000000u) | (r & 0xFFu) * 0x010101u; break;    // grays, any alpha
      case 3: w = 0xFF000000u | (r & 0x00FFFFFFu); break;                // opaque colours
      case 4: {                                                           // near grays
        const uint32_t v = r & 0xFF;
        const uint32_t g = (v + ((r >> 8) % 3) + 255u) % 256u;
        const uint32_t bl = (v + ((r >> 10) % 3) + 255u) % 256u;
        w = (r & 0xFF000000u) | v << 16 | g << 8 | bl;
        break;
      }
      case 5: w = (r % 16 == 0) ? b : a; break;                          // flat with specks
    }
    p[i] = static_cast<int32_t>(w);
  }
  return p;
}

}  // namespace kesta::fuzz
