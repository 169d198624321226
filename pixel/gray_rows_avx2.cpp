// The gray row's lane set on 256-bit AVX2 vectors (pixel/gray_lanes.h); built with -mavx2 (no
// FMA) on x86-64 and run only where the processor has AVX2.
#include <immintrin.h>

#include "pixel/gray_lanes.h"
#include "pixel/gray_lanes_avx2.h"

#if KESTA_AVX2
namespace kesta {
namespace {

// A group with two or more multiples goes to the SSE2 row, which settles it (and, on equal
// channels, the gray run after it) exactly as it would alone: a gray picture is all multiples,
// and the SSE2 row takes the rest of the row, whose gray runs it settles sixteen at a time.
struct Avx2GrayLanes : Avx2GrayWords {
  struct State {};
  static constexpr GrayWordsRowFn kTail = GrayWordsRow_SSE2;
  template <bool kGrays>
  static size_t settleFrom(const int32_t* in, int32_t* out, size_t i, size_t n, uint16_t* grays,
                           State&) {
    W w[4];
    for (size_t j = 0; j < 4; ++j) w[j] = load(in + i + 8 * j);
    const size_t count = equalChannels(w) ? n - i : kGroup;
    GrayWordsRow_SSE2(in + i, out + i, count, kGrays ? grays + i : nullptr);
    return i + count;
  }
};

}  // namespace

void GrayWordsRow_AVX2(KESTA_ROW_ARGS_GrayWordsRow) {
  grayRowOf<Avx2GrayLanes>(in, out, n, grays);
}

}  // namespace kesta
#endif
