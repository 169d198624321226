// Shared pieces of the libFuzzer targets: turning the fuzzer's bytes into sizes, parameters and
// pictures, and failing loudly (abort, so libFuzzer keeps the input) on the first difference.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/pictures.h"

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

// A size in 0..max, small values likelier (border and tail paths live there): half the time
// below kSmallSize, so that every tail of a row of up to eight lanes comes often.
constexpr int kSmallSize = 9;

inline int smallSize(FuzzedDataProvider& in, int max) {
  const int s = in.ConsumeIntegralInRange<int>(0, max);
  return in.ConsumeBool() ? s % kSmallSize : s;
}

// A picture of a kind the input picks (tests/support/pictures.h), so that the fuzzer reaches
// the interesting pictures (flat areas, near grays, two levels, edges) without having to spell
// every word; the kind's random words come from the input, and past its end from a generator
// seeded by the input.
inline std::vector<int32_t> picture(FuzzedDataProvider& in, int width, int height) {
  const std::vector<test::Kind> kinds = test::allKinds();
  const test::Kind kind = kinds[in.ConsumeIntegral<uint8_t>() % kinds.size()];
  // xorshift32; its state must not be 0.
  uint32_t state = in.ConsumeIntegral<uint32_t>() | 1u;
  auto next = [&]() {
    if (in.remaining_bytes() >= 4) return in.ConsumeIntegral<uint32_t>();
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  return test::makePictureFrom(kind, width, height, next);
}

}  // namespace kesta::fuzz
