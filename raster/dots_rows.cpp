#include "raster/dots_rows.h"

#include "raster/dots_lanes.h"

namespace kesta {

// Not inlined into the vector rows: Clang specialises an inlined tail loop with so many
// pointers that the vector loop beside it doubles in length.
__attribute__((noinline)) void DotsRow_C(const int32_t* pixels, size_t n, int8_t* dots) {
  // Bit 7 of the word is the top bit of its lowest byte: set exactly when that byte > 127.
  for (size_t x = 0; x < n; ++x) dots[x] = static_cast<int8_t>((pixels[x] >> 7) & 1);
}

namespace {

// The top byte of each word (shifted, it holds the word's lowest byte), gathered in order by
// shuffles: the bytes of a little-endian word are in memory order.
struct VecLanes : LaneShape<simd::i32x4, DotsRow_C> {
  using B = simd::i8x16;
  static B signBytes(const V w[4]) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the top byte is byte 3");
    const auto b = [&](size_t k) { return simd::bitCast<B>(w[k]); };
    const simd::i8x8 lo = __builtin_shufflevector(b(0), b(1), 3, 7, 11, 15, 19, 23, 27, 31);
    const simd::i8x8 hi = __builtin_shufflevector(b(2), b(3), 3, 7, 11, 15, 19, 23, 27, 31);
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  }
};

}  // namespace

void DotsRow_Vec(KESTA_ROW_ARGS_DotsRow) { dotsRow<VecLanes>(pixels, n, dots); }

#if KESTA_SSE2
namespace {

struct Sse2Lanes : LaneShape<simd::i32x4, DotsRow_C> {
  using B = simd::i8x16;
  static B signBytes(const V w[4]) {
    const auto m = [&](size_t k) { return simd::bitCast<__m128i>(w[k]); };
    return simd::bitCast<B>(
        _mm_packs_epi16(_mm_packs_epi32(m(0), m(1)), _mm_packs_epi32(m(2), m(3))));
  }
};

}  // namespace

void DotsRow_SSE2(KESTA_ROW_ARGS_DotsRow) { dotsRow<Sse2Lanes>(pixels, n, dots); }
#endif

#if KESTA_NEON
// NEON keeps a row of its own, not the lane set: vld4 splits the words into byte planes, and
// the lowest plane shifted down by 7 is the dots, with no packs.
// Sixteen words a time: vld4 splits them into byte planes (little-endian: the lowest byte
// first), and the lowest bytes shifted down by 7 are the dots. The last n % 16 words take the
// plain row.
void DotsRow_NEON(const int32_t* pixels, size_t n, int8_t* dots) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                "byte planes assume little-endian words");
  const uint8_t* in = reinterpret_cast<const uint8_t*>(pixels);
  uint8_t* out = reinterpret_cast<uint8_t*>(dots);
  const size_t blocks = n / 16;
  for (size_t b = 0; b < blocks; ++b, in += 64, out += 16) {
    vst1q_u8(out, vshrq_n_u8(vld4q_u8(in).val[0], 7));
  }
  DotsRow_C(pixels + blocks * 16, n % 16, dots + blocks * 16);
}
#endif

}  // namespace kesta
