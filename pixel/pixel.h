// Pixel word and gray value.
//
// A pixel word is a Java int holding 0xAARRGGBB. Channel reads work on the 32-bit pattern, so a
// negative word (alpha >= 128) gives the same channels as its unsigned reading. ARGB masks
// nothing: an argument outside 0..255 spills into the neighbouring channels, by design of the
// callers that pass such values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixel/simd.h"

// Marks the plain C functions that the shared library exports; everything else stays hidden.
#define KESTA_EXPORT extern "C" __attribute__((visibility("default")))

namespace kesta {
// Internal linkage, as pixel/simd.h's helpers: every file, whatever ISA it is built for, keeps
// its own copies, so the per-ISA rows call these instead of copies of their own.
namespace {

constexpr int32_t alpha(int32_t p) { return static_cast<int32_t>(static_cast<uint32_t>(p) >> 24); }
constexpr int32_t red(int32_t p) { return (p >> 16) & 255; }
constexpr int32_t green(int32_t p) { return (p >> 8) & 255; }
constexpr int32_t blue(int32_t p) { return p & 255; }

// Channel `channel` of a pixel word (0 red, 1 green, 2 blue), or -1 for any other selector, so
// that a bad selector from outside the library contributes no term instead of reading a wrong one.
constexpr int32_t channelOf(int32_t p, int32_t channel) {
  return channel == 0 ? red(p) : channel == 1 ? green(p) : channel == 2 ? blue(p) : -1;
}

constexpr int32_t ARGB(int32_t a, int32_t r, int32_t g, int32_t b) {
  // Shifts on unsigned patterns: bits pushed past bit 31 are dropped without undefined behaviour.
  return static_cast<int32_t>((static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
                              (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b));
}

// Gray value: (r*0.3 + g*0.59) + b*0.11 in IEEE double, rounded after every operation, then
// truncated toward zero. The grouping matters: (128,128,128) sums to 127.99999999999999 and
// gives 127. Any int is accepted (the relief passes -127..383); the result stays in int range.
constexpr int32_t grayValue(int32_t r, int32_t g, int32_t b) {
  double t = static_cast<double>(r) * 0.3;
  t = t + static_cast<double>(g) * 0.59;
  t = t + static_cast<double>(b) * 0.11;
  return static_cast<int32_t>(t);
}

constexpr int32_t kOpaqueWhite = static_cast<int32_t>(0xFFFFFFFFu);
constexpr int32_t kOpaqueBlack = static_cast<int32_t>(0xFF000000u);

// The gray value of a pixel word's red, green and blue.
constexpr int32_t grayOf(int32_t p) { return grayValue(red(p), green(p), blue(p)); }

}  // namespace

// grayValue in four lanes, for the portable rows (pixel/gray_rows.h) and the relief. Lanes are
// independent pixels; every lane runs the same IEEE operations as grayValue, in the same order.
namespace simd {
namespace {

// grayValue of four lanes: (r*0.3 + g*0.59) + b*0.11 in double, truncated. Any int channels
// whose sum stays inside int range.
inline i32x4 grayValue4(i32x4 r, i32x4 g, i32x4 b) {
  f64x4 t = __builtin_convertvector(r, f64x4) * 0.3;
  t = t + __builtin_convertvector(g, f64x4) * 0.59;
  t = t + __builtin_convertvector(b, f64x4) * 0.11;
  return __builtin_convertvector(t, i32x4);
}

inline i32x4 grayOf4(i32x4 w) { return grayValue4((w >> 16) & 255, (w >> 8) & 255, w & 255); }

}  // namespace
}  // namespace simd

}  // namespace kesta
