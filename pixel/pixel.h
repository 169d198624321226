// Pixel word and gray value.
//
// A pixel word is a Java int holding 0xAARRGGBB. Channel reads work on the 32-bit pattern, so a
// negative word (alpha >= 128) gives the same channels as its unsigned reading. ARGB masks
// nothing: an argument outside 0..255 spills into the neighbouring channels, by design of the
// callers that pass such values.
#pragma once

#include <cstdint>

// Marks the plain C functions that the shared library exports; everything else stays hidden.
#define KESTA_EXPORT extern "C" __attribute__((visibility("default")))

namespace kesta {

inline int32_t alpha(int32_t p) { return static_cast<int32_t>(static_cast<uint32_t>(p) >> 24); }
inline int32_t red(int32_t p) { return (p >> 16) & 255; }
inline int32_t green(int32_t p) { return (p >> 8) & 255; }
inline int32_t blue(int32_t p) { return p & 255; }

inline int32_t ARGB(int32_t a, int32_t r, int32_t g, int32_t b) {
  // Shifts on unsigned patterns: bits pushed past bit 31 are dropped without undefined behaviour.
  return static_cast<int32_t>((static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
                              (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b));
}

// Gray value: (r*0.3 + g*0.59) + b*0.11 in IEEE double, rounded after every operation, then
// truncated toward zero. The grouping matters: (128,128,128) sums to 127.99999999999999 and
// gives 127. Any int is accepted (the relief passes -127..383); the result stays in int range.
inline int32_t grayValue(int32_t r, int32_t g, int32_t b) {
  double t = static_cast<double>(r) * 0.3;
  t = t + static_cast<double>(g) * 0.59;
  t = t + static_cast<double>(b) * 0.11;
  return static_cast<int32_t>(t);
}

// The gray value of a pixel word's red, green and blue.
inline int32_t grayOf(int32_t p) { return grayValue(red(p), green(p), blue(p)); }

}  // namespace kesta
