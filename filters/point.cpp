#include "filters/point.h"

#include <cstddef>

#include "pixel/pixel.h"

namespace kesta {
namespace {

constexpr int32_t kOpaqueWhite = static_cast<int32_t>(0xFFFFFFFFu);
constexpr int32_t kOpaqueBlack = static_cast<int32_t>(0xFF000000u);

size_t pixelCount(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// The loops below are plain on purpose: they run in any order (no output depends on another
// pixel), so the compiler vectorises them for the target's baseline.

inline int32_t grayPixel(int32_t p) {
  const int32_t v = grayOf(p);
  return ARGB(alpha(p), v, v, v);
}

void grayApart(const int32_t* __restrict in, int32_t* __restrict out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = grayPixel(in[i]);
}

void grayInPlace(int32_t* pixels, size_t n) {
  for (size_t i = 0; i < n; ++i) pixels[i] = grayPixel(pixels[i]);
}

}  // namespace

void convertGray(const int32_t* in, int32_t* out, int width, int height) {
  const size_t n = pixelCount(width, height);
  // Two buffers of one array are either two copies or the same storage; with the same storage
  // every pixel is read before its own index is written, which the in-place loop keeps.
  if (in == out) {
    grayInPlace(out, n);
  } else {
    grayApart(in, out, n);
  }
}

void convertSingle(int32_t* pixels, int width, int height) {
  const size_t n = pixelCount(width, height);
  for (size_t i = 0; i < n; ++i) {
    const int32_t p = pixels[i];
    const int32_t s = red(p) + green(p) + blue(p);
    pixels[i] = s > 380 ? kOpaqueWhite : kOpaqueBlack;
  }
}

void convertInk(int32_t* pixels, int width, int height) {
  const size_t n = pixelCount(width, height);
  for (size_t i = 0; i < n; ++i) {
    const int32_t p = pixels[i];
    // BT.709 luma weights scaled by 32768; the sum is at most 8,355,840, far inside 32 bits.
    const int32_t y = (6966 * red(p) + 23436 * green(p) + 2366 * blue(p)) >> 15;
    pixels[i] = y > 126 ? kOpaqueWhite : kOpaqueBlack;
  }
}

void convertNegative(int32_t* pixels, int width, int height) {
  const size_t n = pixelCount(width, height);
  for (size_t i = 0; i < n; ++i) {
    const int32_t p = pixels[i];
    pixels[i] = ARGB(alpha(p), 255 - red(p), 255 - green(p), 255 - blue(p));
  }
}

}  // namespace kesta
