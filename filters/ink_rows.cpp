#include "filters/ink_rows.h"

#include "filters/ink_lanes.h"

#include "pixel/pixel.h"

namespace kesta {

void InkRow_C(int32_t* pixels, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t p = pixels[i];
    // BT.709 luma weights scaled by 32768; the sum is at most 8,355,840, far inside 32 bits.
    const int32_t y = (6966 * red(p) + 23436 * green(p) + 2366 * blue(p)) >> 15;
    pixels[i] = y > 126 ? kOpaqueWhite : kOpaqueBlack;
  }
}

namespace {

using simd::bitCast;
using simd::i32x4;

// The pair products in vector types: each 16-bit half sign-extended by a shift pair.
struct VecLanes : LaneShape<i32x4, InkRow_C> {
  static V pairSums(V a, V b) { return low(a) * low(b) + (a >> 16) * (b >> 16); }
  static V low(V a) { return bitCast<V>(bitCast<simd::u32x4>(a) << 16) >> 16; }
  static V highBytes(V p) { return bitCast<V>((bitCast<simd::u32x4>(p) >> 8) & 0x00FF00FFu); }
};

#if KESTA_SSE2
struct Sse2Lanes : LaneShape<i32x4, InkRow_C> {
  static V pairSums(V a, V b) {
    return bitCast<V>(_mm_madd_epi16(bitCast<__m128i>(a), bitCast<__m128i>(b)));
  }
  static V highBytes(V p) { return bitCast<V>(_mm_srli_epi16(bitCast<__m128i>(p), 8)); }
};
#endif

}  // namespace

void InkRow_Vec(KESTA_ROW_ARGS_InkRow) { inkRow<VecLanes>(pixels, n); }

#if KESTA_SSE2
void InkRow_SSE2(KESTA_ROW_ARGS_InkRow) { inkRow<Sse2Lanes>(pixels, n); }
#endif

#if KESTA_NEON
// NEON keeps a row of its own, not the lane set: vld4 splits the words into byte planes, whose
// byte products need no pair multiply-add.
// Eight words a time, split into their byte planes by vld4 (little-endian: blue, green, red,
// alpha) and put back by vst4. Every weight is 256 h + l with bytes h, l (6966 = 27:54,
// 23436 = 91:140, 2366 = 9:62), so sum = 256 H + L with H = 27r + 91g + 9b <= 32385 and
// L = 54r + 140g + 62b <= 65280, both exact in 16-bit lanes of byte products. The threshold
// 127 << 15 is 256 * 16256, and 256 H + L >= 256 K exactly when H + (L >> 8) >= K. The last
// n % 8 words take the plain row.
void InkRow_NEON(int32_t* pixels, size_t n) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                "byte planes assume little-endian words");
  const uint8x8_t hr = vdup_n_u8(27), hg = vdup_n_u8(91), hb = vdup_n_u8(9);
  const uint8x8_t lr = vdup_n_u8(54), lg = vdup_n_u8(140), lb = vdup_n_u8(62);
  const uint16x8_t below = vdupq_n_u16(16255);
  const uint8x8_t opaque = vdup_n_u8(255);
  // A byte pointer run to an end pointer: an index beside it costs Clang four scalar
  // instructions a step, the pointer alone one compare.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
  const size_t whole = n - n % 8;
  uint8_t* const end = bytes + 4 * whole;
  for (; bytes != end; bytes += 32) {
    const uint8x8x4_t p = vld4_u8(bytes);
    uint16x8_t h = vmull_u8(p.val[2], hr);
    h = vmlal_u8(h, p.val[1], hg);
    h = vmlal_u8(h, p.val[0], hb);
    uint16x8_t l = vmull_u8(p.val[2], lr);
    l = vmlal_u8(l, p.val[1], lg);
    l = vmlal_u8(l, p.val[0], lb);
    const uint8x8_t white = vmovn_u16(vcgtq_u16(vsraq_n_u16(h, l, 8), below));
    const uint8x8x4_t out = {{white, white, white, opaque}};
    vst4_u8(bytes, out);
  }
  InkRow_C(pixels + whole, n - whole);
}
#endif

}  // namespace kesta
