#include "raster/dither.h"

#include <cstddef>
#include <cstring>

#include "pixel/pixel.h"
#include "pixel/simd.h"

namespace kesta {
namespace {

// Rows side by side. The error of a pixel flows only right and down, so pixel (x, y) needs
// (x + 1, y - 1) settled first: row y can run two pixels behind row y - 1. A band of kRows rows
// runs as one wavefront, lane j (row y0 + j) at x = t - 2j in step t, each lane doing the
// literal sequence of its row. Shares are integers, so the order in which a level collects
// them does not matter; each share is still truncated on its own.
//
// Sixteen-bit lanes are exact. Every error e satisfies |e| <= 127: if every earlier one does, a
// level is its green (0..255) plus at most 7/16 + 3/16 + 5/16 + 1/16 of 127 in either
// direction, so it lies in -127..382, and e = v - 255 for v >= 128 or e = v for v <= 127 lies
// in -127..127 again. So levels stay in -127..382, 7e + 15 in -889..904: far inside int16.
// Integer lanes only, so armv7 NEON's flush to zero and fixed rounding never enter.
// Written once in GCC/Clang vector types for every target.
using simd::i16x8;
using simd::i32x4;
using simd::load;
using simd::store;
using simd::u16x8;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "16-bit views assume little-endian");

// Eight rows, one vector per carried quantity: the wavefront stays in registers on every
// target (armv7 has sixteen vector registers). Sixteen rows of 32-bit lanes spilled there.
constexpr int kRows = 8;

using simd::bitCast;

// Lane j of the result is lane j - 1 of v; lane 0 is 0 (vext, ext, pslldq).
inline i16x8 laneUp(i16x8 v) {
  const i16x8 zero = {0, 0, 0, 0, 0, 0, 0, 0};
  return __builtin_shufflevector(zero, v, 7, 8, 9, 10, 11, 12, 13, 14);
}

// The low halves of eight words p[0..7], their even 16-bit lanes (vuzp, uzp1): the levels of
// a row that holds levels (within int16, see above) and, shifted down a byte, the greens of a
// row that holds pixel words.
inline u16x8 lowHalves8(const int32_t* p) {
  const u16x8 a = load<u16x8>(p);
  const u16x8 b = load<u16x8>(p + 4);
  return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
}

inline i16x8 interleaveLow(i16x8 a, i16x8 b) {
  return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
}
inline i16x8 interleaveHigh(i16x8 a, i16x8 b) {
  return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}

// Row i of the result interleaves rows i / 2 and i / 2 + 4, low halves for even i.
inline void interleaveRows(i16x8 (&r)[8]) {
  const i16x8 a0 = interleaveLow(r[0], r[4]), a1 = interleaveHigh(r[0], r[4]);
  const i16x8 a2 = interleaveLow(r[1], r[5]), a3 = interleaveHigh(r[1], r[5]);
  const i16x8 a4 = interleaveLow(r[2], r[6]), a5 = interleaveHigh(r[2], r[6]);
  const i16x8 a6 = interleaveLow(r[3], r[7]), a7 = interleaveHigh(r[3], r[7]);
  r[0] = a0, r[1] = a1, r[2] = a2, r[3] = a3, r[4] = a4, r[5] = a5, r[6] = a6, r[7] = a7;
}

// Eight vectors as the columns of an 8 x 8 block become its rows: three rounds of
// interleaving, one instruction per pair on every target (vzip, zip1/zip2, punpckl/hwd).
inline void transpose(i16x8 (&r)[8]) {
  interleaveRows(r);
  interleaveRows(r);
  interleaveRows(r);
}

// Stores eight white masks (-1 or 0) as the words 0x00FFFFFF or 0: interleaving a mask with
// itself widens it.
inline void storeWords(int32_t* p, i16x8 white) {
  const i32x4 rgb = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF};
  store(p, bitCast<i32x4>(interleaveLow(white, white)) & rgb);
  store(p + 4, bitCast<i32x4>(interleaveHigh(white, white)) & rgb);
}

// What the wavefront carries from one step to the next, per lane.
struct Wave {
  i16x8 right;  // (7e)/16 for the pixel to the right
  i16x8 down;   // all three shares for the row below at the position it reaches next
  i16x8 five;   // (5e)/16 of the last step plus e/16 of the one before
  i16x8 one;    // e/16 of the last step
};

// One step of every lane. `in` holds each lane's level before the shares of this band,
// `active` is -1 where the lane is inside the picture. Returns the white mask of each lane.
// Lanes outside the picture get an error of 0, so they pass nothing on.
inline i16x8 step(Wave& wave, i16x8 in, i16x8 active) {
  // Lane j + 1 now stands below-left, below and below-right of the pixels lane j settled in
  // the last three steps; their shares, gathered in `down`, move one lane on.
  const i16x8 v = in + wave.right + laneUp(wave.down);
  const i16x8 isWhite = v > 127;
  const i16x8 e = (v - (isWhite & 255)) & active;
  // k*e / 16 truncated toward zero: add 15 before the arithmetic shift when k*e < 0.
  const i16x8 bias = (e >> 15) & 15;
  wave.right = (e * 7 + bias) >> 4;
  const i16x8 three = (e * 3 + bias) >> 4;
  const i16x8 five = (e * 5 + bias) >> 4;
  const i16x8 one = (e + bias) >> 4;
  wave.down = three + wave.five;
  wave.five = five + wave.one;
  wave.one = one;
  return isWhite;
}

struct Band {
  int32_t* rows[kRows];  // rows past the picture point at the first row and are never stored
  int count;             // rows inside the picture
  int32_t* next;         // the row below the band, or null
  ptrdiff_t width;
};

// The row below the band gets its level: its green plus all shares of the band's last row.
inline void passDown(const Band& band, const Wave& wave, ptrdiff_t x) {
  if (band.next != nullptr && x >= 0 && x < band.width) {
    band.next[x] = green(band.next[x]) + wave.down[kRows - 1];
  }
}

// A step at the picture's left or right edge, lane by lane.
inline void edgeStep(const Band& band, Wave& wave, ptrdiff_t t) {
  i16x8 in = {0, 0, 0, 0, 0, 0, 0, 0};
  i16x8 active = in;
  for (int j = 0; j < kRows; ++j) {
    const ptrdiff_t x = t - 2 * j;
    if (j < band.count && x >= 0 && x < band.width) {
      active[j] = -1;
      in[j] = static_cast<int16_t>(j == 0 ? band.rows[0][x] : green(band.rows[j][x]));
    }
  }
  const i16x8 white = step(wave, in, active);
  for (int j = 0; j < kRows; ++j) {
    const ptrdiff_t x = t - 2 * j;
    if (j < band.count && x >= 0 && x < band.width) band.rows[j][x] = white[j] & 0x00FFFFFF;
  }
  passDown(band, wave, t + 1 - 2 * kRows);
}

// Eight steps t0 .. t0 + 7 where every row's eight pixels lie inside the picture: rows are read
// and written eight words at a time and turned into lanes by an 8 x 8 transpose.
inline void innerSteps(const Band& band, Wave& wave, ptrdiff_t t0, i16x8 active) {
  i16x8 in[kRows];
  // The band's first row already holds levels; the others still hold pixel words.
  in[0] = bitCast<i16x8>(lowHalves8(band.rows[0] + t0));
#pragma GCC unroll 8
  for (int j = 1; j < kRows; ++j) {
    in[j] = bitCast<i16x8>(lowHalves8(band.rows[j] + t0 - 2 * j) >> 8);
  }
  transpose(in);
  i16x8 white[kRows];
#pragma GCC unroll 8
  for (int k = 0; k < kRows; ++k) {
    white[k] = step(wave, in[k], active);
    passDown(band, wave, t0 + k + 1 - 2 * kRows);
  }
  transpose(white);
#pragma GCC unroll 8
  for (int j = 0; j < kRows; ++j) {
    if (j < band.count) storeWords(band.rows[j] + t0 - 2 * j, white[j]);
  }
}

}  // namespace

void doDither(int32_t* pixels, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const ptrdiff_t w = width;
  const ptrdiff_t h = height;
  // The first row's levels; every later band's first row gets its levels from the band above.
  for (ptrdiff_t x = 0; x < w; ++x) pixels[x] = green(pixels[x]);

  for (ptrdiff_t y0 = 0; y0 < h; y0 += kRows) {
    Band band;
    band.width = w;
    band.count = static_cast<int>(h - y0 < kRows ? h - y0 : kRows);
    for (int j = 0; j < kRows; ++j) {
      band.rows[j] = pixels + (j < band.count ? y0 + j : y0) * w;
    }
    band.next = y0 + kRows < h ? pixels + (y0 + kRows) * w : nullptr;

    const i16x8 zero = {0, 0, 0, 0, 0, 0, 0, 0};
    Wave wave = {zero, zero, zero, zero};
    i16x8 active = zero;
    for (int j = 0; j < band.count; ++j) active[j] = -1;
    // Steps until the last row enters, eight at a time while every row is inside, then until
    // the last row has left and passed its last shares down (one step after its last pixel).
    const ptrdiff_t steps = w + 2 * kRows - 1;
    ptrdiff_t t = 0;
    for (; t < 2 * (kRows - 1) && t < steps; ++t) edgeStep(band, wave, t);
    for (; t + kRows - 1 < w; t += kRows) innerSteps(band, wave, t, active);
    for (; t < steps; ++t) edgeStep(band, wave, t);
  }
}

}  // namespace kesta
