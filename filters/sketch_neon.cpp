// The sketch's lanes in NEON intrinsics, on arm64 and on armv7; compiled only for ARM.
//
// Why intrinsics: the blur is one multiply and one add per tap and lane, so what else an
// instruction set spends per tap decides its speed. Here the weights of four taps sit in one
// register and each multiply takes its tap's weight by lane (no splatted weight vector to load
// per tap), and one instruction loads several vectors of a window position (ld1 of four vectors
// on arm64, vld2 of two on armv7), which the vector types do not express.
//
// arm64 (A64 Advanced SIMD) is IEEE exact: round to nearest, subnormals kept as the FPCR of
// Linux and Android leaves them. Its only multiply-add (fmla) is fused, so each tap is an fmul
// by lane and an fadd, two roundings as in the literal version.
//
// armv7 NEON always rounds to nearest and flushes subnormal inputs and results to zero, and
// has no division. Its vmla.f32 (by scalar) is not fused: the ARM architecture defines it as
// FPMul then FPAdd, each rounded with the standard FPSCR value (round to nearest, flush to
// zero), which is the literal product rounded and then the sum rounded, as long as no operand
// or result is subnormal. Here none can be, from the value ranges of every NEON operation:
//   - window values are +0 or integers 1..255 (inverse gray values and truncated quotients);
//     the weights are normal, from 2.2214e-4 (taps +-60) to 0.02;
//   - a product is therefore +0 or lies in [2.2e-4, 5.1]: normal;
//   - every partial sum adds such products to +0 or to an earlier partial sum: it is +0 or at
//     least the smallest product, 2.2e-4: normal; none exceeds 255 * 1.0 (the weights sum to 1);
//   - the conversions: vcvt.f32.s32 of integers 0..65025 is exact; vcvt.s32.f32 truncates
//     toward zero whatever the rounding mode, of quotients in 0..256 or +0;
//   - the dodge's integer quotient is found without a division, from a reciprocal estimate
//     whose error its exact integer remainder corrects (dodgeLevel below).
// The blur's division acc / wsum is not a NEON operation: it runs lane by lane in VFP, which
// honours the FPSCR of the process (IEEE, no flush). The tests run this path against the
// literal version under qemu, whose vmla is FPMul then FPAdd too, and the dodge on every pair
// of values.
#include "pixel/vector_paths.h"

#if KESTA_NEON

#include "filters/sketch_lanes.h"

namespace kesta::sketch_detail {
namespace {

// Optimisation barriers: each hides where p points from the compiler and emits no instruction;
// tools/icount/check-ceilings.sh fails if removing or changing one costs instructions (the
// figures are in docs/performance.md).
// advance: after a multi-vector load, so the load post-increments p instead of a run of them
// being addressed from one base with offsets, which ld1 of four vectors, ld4, st4 and vld2 do
// not take (each would cost an add). GCC's tree passes cannot see through __builtin_launder;
// Clang's launder is the identity on a pointer, and GCC's on armv7 spills vectors: an empty asm.
#if defined(__clang__) || !KESTA_NEON64
template <typename T>
inline void advance(T*& p) {
  __asm__("" : "+r"(p));
}
#else
template <typename T>
inline void advance(T*& p) {
  p = __builtin_launder(p);
}
#endif

// What both ABIs' arithmetic shares: four float lanes, and the weights read four at a time.
struct NeonLanes {
  typedef float32x4_t Floats;
  typedef int32x4_t Ints;
  static constexpr size_t kVector = 4;

  // The groups of four taps the blur reads, in pairs: group g of x + 1's chain (taps 4g..) and
  // beside it group g of x's (taps 59 + 4g..), for g = 0..14, then taps 118..120; zeros fill
  // the lanes no group reads. So one load brings the weights of a pair of groups.
  static constexpr int kPairs = (kPairedTaps + 3) / 4;
  static constexpr int slotOf(int tap) {
    return tap >= 2 * kPairedTaps ? 8 * kPairs
           : tap >= kPairedTaps   ? 8 * ((tap - kPairedTaps) / 4) + 4
                                  : 8 * (tap / 4);
  }
  static void prepareWeights(const float* weights, float* prepared) {
    for (int g = 0; g < kPairs; ++g) {
      for (int l = 0; l < 4; ++l) {
        const int next = 4 * g + l;
        const int current = kPairedTaps + 4 * g + l;
        prepared[8 * g + l] = next < kPairedTaps ? weights[next] : 0.0f;
        prepared[8 * g + 4 + l] = current < 2 * kPairedTaps ? weights[current] : 0.0f;
      }
    }
    for (int l = 0; l < 4; ++l) {
      const int tap = 2 * kPairedTaps + l;
      prepared[8 * kPairs + l] = tap < kTaps ? weights[tap] : 0.0f;
    }
  }
  typedef float32x4_t Taps;
  static Taps taps(const float* prepared, int tap) { return vld1q_f32(prepared + slotOf(tap)); }
  struct PairTaps {
    Taps current;
    Taps next;
  };
  static PairTaps pairTaps(const float* prepared, int group) {
#if defined(__clang__)
    const float32x4x2_t q = vld1q_f32_x2(prepared + 8 * group);
    return PairTaps{q.val[1], q.val[0]};
#else  // two loads are shorter with GCC on arm64, and GCC 12 has no vld1q_f32_x2 for armv7
    return PairTaps{vld1q_f32(prepared + 8 * group + 4), vld1q_f32(prepared + 8 * group)};
#endif
  }
};

#if KESTA_NEON64

struct NeonArith : NeonLanes {
  template <int L>
  static float32x4_t multiply(float32x4_t v, Taps w) {
    return vmulq_laneq_f32(v, w, L);
  }
  template <int L>
  static float32x4_t multiplyAdd(float32x4_t acc, float32x4_t v, Taps w) {
    return vaddq_f32(acc, vmulq_laneq_f32(v, w, L));
  }
  // One tap of U vectors straight from the loaded groups (no copies of them for the compiler
  // to keep).
  template <int L, bool kFirst, size_t U>
  static void tap(float32x4_t (&acc)[U], const float*& p, Taps w) {
    static_assert(U % 4 == 0, "whole ld1 groups");
    for (size_t k = 0; k < U / 4; ++k) {
      const float32x4x4_t q = vld1q_f32_x4(p);
      p += 16;
      advance(p);
      for (size_t l = 0; l < 4; ++l) {
        if constexpr (kFirst) {
          acc[4 * k + l] = vmulq_laneq_f32(q.val[l], w, L);
        } else {
          acc[4 * k + l] = vaddq_f32(acc[4 * k + l], vmulq_laneq_f32(q.val[l], w, L));
        }
      }
    }
  }
  template <size_t U>
  static void store(float* p, const float32x4_t (&v)[U]) {
    for (size_t k = 0; k < U / 4; ++k) {
      const float32x4x4_t q = {{v[4 * k], v[4 * k + 1], v[4 * k + 2], v[4 * k + 3]}};
      vst1q_f32_x4(p + 16 * k, q);
    }
  }
  // frintz: toward zero, in float; the quotients lie in 0..255.
  template <size_t U>
  static void storeQuotients(float* p, float32x4_t (&acc)[U], float sum) {
    const float32x4_t divisor = vdupq_n_f32(sum);
    for (size_t u = 0; u < U; ++u) acc[u] = vrndq_f32(vdivq_f32(acc[u], divisor));
    store(p, acc);
  }
  static float32x4_t toFloats(int32x4_t v) { return vcvtq_f32_s32(v); }
  static int32x4_t toInts(float32x4_t v) { return vcvtq_s32_f32(v); }
  // As VectorArith's, a single-precision quotient truncated, but with the conversion's own
  // saturation: where b = 255 it divides by 0 (g > 0: infinity, converted to 2^32 - 1; g = 0:
  // NaN, converted to 0) and the level is masked.
  static int32x4_t dodgeLevel(int32x4_t g, int32x4_t b) {
    const uint32x4_t k255 = vdupq_n_u32(255);
    const uint32x4_t full = vceqq_s32(b, vreinterpretq_s32_u32(k255));
    const float32x4_t n = vmulq_f32(vcvtq_f32_s32(g), vdupq_n_f32(255.0f));
    const float32x4_t d = vcvtq_f32_s32(vsubq_s32(vreinterpretq_s32_u32(k255), b));
    const uint32x4_t q = vminq_u32(vcvtq_u32_f32(vdivq_f32(n, d)), k255);
    return vreinterpretq_s32_u32(vbicq_u32(q, full));
  }
  // Four taps' weights in one register.
  static constexpr int kGroup = 4;
  static constexpr bool kUnrollGroups = true;
  static Float4 toFloats4(Int4 v) { return vcvtq_f32_s32(v); }
  static Int4 toInts4(Float4 v) { return vcvtq_s32_f32(v); }
};

// Eight vectors per position: 16 accumulators of the two chains, a group of four
// loaded vectors and the two weight registers fit the 32 vector registers.
constexpr int kVectors = 8;

// The dodge of sixteen pixels at a time: ld4 gathers the lowest bytes of sixteen gray words and
// of sixteen blurred values (0..255) into one register each, and st4 writes the sixteen result
// words from the level bytes (three times) and 0xFF. The quotient is VectorArith's, 255 * g
// (exact in 16 bits) over 255 - b, in single precision and truncated; the saturating narrowing
// to bytes caps it at 255 (a divisor of 0, where b = 255, gives infinity or NaN, converted to
// 2^32 - 1 or 0), and the level is masked where b = 255. The tail goes through dodgeRow.
inline uint16x8_t dodgeQuotients(uint16x8_t n, uint16x8_t d) {
  const float32x4_t lo = vdivq_f32(vcvtq_f32_u32(vmovl_u16(vget_low_u16(n))),
                                   vcvtq_f32_u32(vmovl_u16(vget_low_u16(d))));
  const float32x4_t hi = vdivq_f32(vcvtq_f32_u32(vmovl_high_u16(n)),
                                   vcvtq_f32_u32(vmovl_high_u16(d)));
  return vqmovn_high_u32(vqmovn_u32(vcvtq_u32_f32(lo)), vcvtq_u32_f32(hi));
}

void dodgeSixteen(const int32_t* gray, const int32_t* blurred, int32_t* out, size_t n) {
  const uint8x16_t k255 = vdupq_n_u8(255);
  const uint8_t* g8 = reinterpret_cast<const uint8_t*>(gray);
  const uint8_t* b8 = reinterpret_cast<const uint8_t*>(blurred);
  uint8_t* o8 = reinterpret_cast<uint8_t*>(out);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8x16_t g = vld4q_u8(g8).val[0];
    const uint8x16_t d = vmvnq_u8(vld4q_u8(b8).val[0]);
    const uint16x8_t lo = dodgeQuotients(vmull_u8(vget_low_u8(g), vget_low_u8(k255)),
                                         vmovl_u8(vget_low_u8(d)));
    const uint16x8_t hi = dodgeQuotients(vmull_high_u8(g, k255), vmovl_high_u8(d));
    const uint8x16_t level = vbicq_u8(vqmovn_high_u16(vqmovn_u16(lo), hi), vceqzq_u8(d));
    const uint8x16x4_t words = {{level, level, level, k255}};
    vst4q_u8(o8, words);
    g8 += 64;
    b8 += 64;
    o8 += 64;
    advance(g8);
    advance(b8);
    advance(o8);
  }
  if (i < n) dodgeRow<NeonArith>(gray + i, blurred + i, out + i, n - i);
}

#else  // armv7

struct NeonArith : NeonLanes {
  template <int L>
  static float32x2_t half(Taps w) {
    return L < 2 ? vget_low_f32(w) : vget_high_f32(w);
  }
  template <int L>
  static float32x4_t multiply(float32x4_t v, Taps w) {
    return vmulq_lane_f32(v, half<L>(w), L & 1);
  }
  // vmla.f32 by scalar: product rounded, then sum rounded (see the top of this file).
  template <int L>
  static float32x4_t multiplyAdd(float32x4_t acc, float32x4_t v, Taps w) {
    return vmlaq_lane_f32(acc, v, half<L>(w), L & 1);
  }
  // One tap of U vectors, each vld2 pair multiplied as it comes: loaded all at once, they
  // do not fit beside the sums and the weights, which vmla by scalar needs in q0..q7.
  template <int L, bool kFirst, size_t U>
  static void tap(float32x4_t (&acc)[U], const float*& p, Taps w) {
    static_assert(U % 2 == 0, "whole vld2 pairs");
    for (size_t k = 0; k < U / 2; ++k) {
      const float32x4x2_t q = vld2q_f32(p);
      p += 8;
      advance(p);
      for (size_t l = 0; l < 2; ++l) {
        if constexpr (kFirst) {
          acc[2 * k + l] = multiply<L>(q.val[l], w);
        } else {
          acc[2 * k + l] = multiplyAdd<L>(acc[2 * k + l], q.val[l], w);
        }
      }
    }
  }
  // vld2 and vst2 interleave the lanes of a pair of vectors; the blur only ever reads and writes
  // the window through them, so each slot keeps one lane.
  template <size_t U>
  static void store(float* p, const float32x4_t (&v)[U]) {
    for (size_t k = 0; k < U / 2; ++k) {
      const float32x4x2_t q = {{v[2 * k], v[2 * k + 1]}};
      vst2q_f32(p + 8 * k, q);
    }
  }
  // min(floor(255 * g / (255 - b)), 255), and 0 where b = 255 (divided by 1, then masked), as
  // floor(n / d) for n = 255 * g <= 65025 and 1 <= d <= 255, without a division: the
  // reciprocal estimate of d (relative error below 2^-8) after two Newton steps is within 2^-21
  // of 1 / d, so t0 = trunc(n * r) is within 65025 * 2^-21 + 2^-8 < 1 of n / d: floor(n / d) is
  // t0 - 1, t0 or t0 + 1, which the exact remainder n - t0 * d decides. Every value is normal
  // (d >= 1, r >= 1/256, 2 - d * r near 1) or an integer, so the flush to zero touches none.
  static int32x4_t dodgeLevel(int32x4_t g, int32x4_t b) {
    const int32x4_t k255 = vdupq_n_s32(255);
    const uint32x4_t full = vceqq_s32(b, k255);
    const int32x4_t n = vmulq_s32(g, k255);
    const int32x4_t one = vreinterpretq_s32_u32(vshrq_n_u32(full, 31));  // 1 where b = 255
    const int32x4_t d = vorrq_s32(vsubq_s32(k255, b), one);
    const float32x4_t divisor = vcvtq_f32_s32(d);
    float32x4_t r = vrecpeq_f32(divisor);
    r = vmulq_f32(r, vrecpsq_f32(divisor, r));
    r = vmulq_f32(r, vrecpsq_f32(divisor, r));
    const int32x4_t t0 = vcvtq_s32_f32(vmulq_f32(vcvtq_f32_s32(n), r));
    const int32x4_t rest = vsubq_s32(n, vmulq_s32(t0, d));
    // The masks are -1 where they hold: one less where the remainder is negative, one more
    // where it reaches d.
    const int32x4_t below = vreinterpretq_s32_u32(vcltq_s32(rest, vdupq_n_s32(0)));
    const int32x4_t above = vreinterpretq_s32_u32(vcgeq_s32(rest, d));
    const int32x4_t q = vsubq_s32(vaddq_s32(t0, below), above);
    return vreinterpretq_s32_u32(vbicq_u32(vreinterpretq_u32_s32(vminq_s32(q, k255)), full));
  }
  // The sums go to the position's slots and are divided there in VFP (scalar loads and stores
  // reach single lanes more cheaply than moves between NEON and VFP registers); the truncation,
  // lane by lane too, runs in NEON over the slots as they lie.
  template <size_t U>
  static void storeQuotients(float* p, float32x4_t (&acc)[U], float sum) {
    store(p, acc);
    for (size_t l = 0; l < 4 * U; ++l) p[l] = p[l] / sum;
    for (size_t k = 0; k < U; ++k) {
      vst1q_f32(p + 4 * k, vcvtq_f32_s32(vcvtq_s32_f32(vld1q_f32(p + 4 * k))));
    }
  }
  static float32x4_t toFloats(int32x4_t v) { return vcvtq_f32_s32(v); }
  static int32x4_t toInts(float32x4_t v) { return vcvtq_s32_f32(v); }
  // Four taps' weights in one register.
  static constexpr int kGroup = 4;
  static constexpr bool kUnrollGroups = true;
  static Float4 toFloats4(Int4 v) { return vcvtq_f32_s32(v); }
  static Int4 toInts4(Float4 v) { return vcvtq_s32_f32(v); }
};

// Four vectors per position: 8 accumulators, a pair of loaded vectors and the two weight
// registers (which vmla by scalar needs in q0..q7) within the 16 quad registers.
constexpr int kVectors = 4;

#endif

}  // namespace

#if KESTA_NEON64
const Kernel kNeonKernel = kernelOf<NeonArith, kVectors, dodgeSixteen>();
#else
const Kernel kNeonKernel = kernelOf<NeonArith, kVectors>();
#endif

}  // namespace kesta::sketch_detail

#endif  // KESTA_NEON
