#include "raster/dither.h"

#include <cstddef>

#include "pixel/pixel.h"

namespace kesta {
namespace {

// Rows side by side. The error of a pixel flows only right and down, so pixel (x, y) needs
// (x + 1, y - 1) settled first: row y can run two pixels behind row y - 1. A band of kRows rows
// runs as one wavefront, lane j (row y0 + j) at x = t - 2j in step t, each lane doing the
// literal sequence of its row. Shares are integers, so the order in which a level collects
// them does not matter; each share is still truncated on its own.
using simd::i32x4;
using simd::load4;
using simd::store4;

// Four rows, one vector per carried quantity: the whole wavefront stays in registers on every
// target (armv7 has sixteen vector registers; sixteen rows spilled there, and on arm64 and
// x86-64 too the wider band counted more instructions per pixel, its edges costing more).
constexpr int kVectors = 1;
constexpr int kRows = 4 * kVectors;

// Four vectors as the columns of a 4 x 4 block become its rows: two rounds of interleaving,
// one instruction per pair on every target (vzip, zip1/zip2, punpckl/hdq). Shuffles that join
// vector halves instead have no armv7 instruction, and GCC makes table lookups of them.
inline void transpose(i32x4& a, i32x4& b, i32x4& c, i32x4& d) {
  const i32x4 t0 = __builtin_shufflevector(a, c, 0, 4, 1, 5);
  const i32x4 t1 = __builtin_shufflevector(a, c, 2, 6, 3, 7);
  const i32x4 t2 = __builtin_shufflevector(b, d, 0, 4, 1, 5);
  const i32x4 t3 = __builtin_shufflevector(b, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 4, 1, 5);
  b = __builtin_shufflevector(t0, t2, 2, 6, 3, 7);
  c = __builtin_shufflevector(t1, t3, 0, 4, 1, 5);
  d = __builtin_shufflevector(t1, t3, 2, 6, 3, 7);
}

// What the wavefront carries from one step to the next, per lane.
struct Wave {
  i32x4 right[kVectors];  // (7e)/16 for the pixel to the right
  i32x4 down[kVectors];   // all three shares for the row below at the position it reaches next
  i32x4 five[kVectors];   // (5e)/16 of the last step plus e/16 of the one before
  i32x4 one[kVectors];    // e/16 of the last step
};

// One step of every lane. `in` holds each lane's level before the shares of this band,
// `active` is -1 where the lane is inside the picture. Returns the white mask of each lane.
// Lanes outside the picture get an error of 0, so they pass nothing on.
inline void step(Wave& wave, const i32x4 (&in)[kVectors], const i32x4 (&active)[kVectors],
                 i32x4 (&white)[kVectors]) {
  const i32x4 zero = {0, 0, 0, 0};
  i32x4 above[kVectors];
  // Lane j + 1 now stands below-left, below and below-right of the pixels lane j settled in
  // the last three steps; their shares, gathered in `down`, move one lane on.
  above[0] = __builtin_shufflevector(zero, wave.down[0], 3, 4, 5, 6);
  for (int r = 1; r < kVectors; ++r) {
    above[r] = __builtin_shufflevector(wave.down[r - 1], wave.down[r], 3, 4, 5, 6);
  }
  for (int r = 0; r < kVectors; ++r) {
    const i32x4 v = in[r] + wave.right[r] + above[r];
    const i32x4 isWhite = v > 127;
    const i32x4 e = (v - (isWhite & 255)) & active[r];
    // k*e / 16 truncated toward zero: add 15 before the arithmetic shift when k*e < 0.
    const i32x4 bias = (e >> 31) & 15;
    wave.right[r] = (e * 7 + bias) >> 4;
    const i32x4 three = (e * 3 + bias) >> 4;
    const i32x4 five = (e * 5 + bias) >> 4;
    const i32x4 one = (e + bias) >> 4;
    wave.down[r] = three + wave.five[r];
    wave.five[r] = five + wave.one[r];
    wave.one[r] = one;
    white[r] = isWhite;
  }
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
    band.next[x] = green(band.next[x]) + wave.down[kVectors - 1][3];
  }
}

// A step at the picture's left or right edge, lane by lane.
inline void edgeStep(const Band& band, Wave& wave, ptrdiff_t t) {
  int32_t in[kRows];
  int32_t active[kRows];
  for (int j = 0; j < kRows; ++j) {
    const ptrdiff_t x = t - 2 * j;
    const bool inside = j < band.count && x >= 0 && x < band.width;
    active[j] = inside ? -1 : 0;
    in[j] = !inside ? 0 : j == 0 ? band.rows[0][x] : green(band.rows[j][x]);
  }
  i32x4 inV[kVectors], activeV[kVectors], white[kVectors];
  for (int r = 0; r < kVectors; ++r) {
    inV[r] = load4(in + 4 * r);
    activeV[r] = load4(active + 4 * r);
  }
  step(wave, inV, activeV, white);
  int32_t w[kRows];
  for (int r = 0; r < kVectors; ++r) store4(w + 4 * r, white[r]);
  for (int j = 0; j < kRows; ++j) {
    const ptrdiff_t x = t - 2 * j;
    if (j < band.count && x >= 0 && x < band.width) band.rows[j][x] = w[j] & 0x00FFFFFF;
  }
  passDown(band, wave, t + 1 - 2 * kRows);
}

// Four steps t0 .. t0 + 3 where every row's four pixels lie inside the picture: rows are read
// and written four words at a time and turned into lanes by 4 x 4 transposes.
inline void innerSteps(const Band& band, Wave& wave, ptrdiff_t t0,
                       const i32x4 (&active)[kVectors]) {
  i32x4 in[4][kVectors];
  for (int r = 0; r < kVectors; ++r) {
    i32x4 l[4];
    for (int k = 0; k < 4; ++k) {
      const int j = 4 * r + k;
      const i32x4 words = load4(band.rows[j] + t0 - 2 * j);
      // The band's first row already holds levels; the others still hold pixel words.
      l[k] = j == 0 ? words : (words >> 8) & 0xFF;
    }
    transpose(l[0], l[1], l[2], l[3]);
    for (int k = 0; k < 4; ++k) in[k][r] = l[k];
  }
  i32x4 white[4][kVectors];
  for (int k = 0; k < 4; ++k) {
    step(wave, in[k], active, white[k]);
    passDown(band, wave, t0 + k + 1 - 2 * kRows);
  }
  for (int r = 0; r < kVectors; ++r) {
    i32x4 l[4] = {white[0][r], white[1][r], white[2][r], white[3][r]};
    transpose(l[0], l[1], l[2], l[3]);
    for (int k = 0; k < 4; ++k) {
      const int j = 4 * r + k;
      if (j < band.count) store4(band.rows[j] + t0 - 2 * j, l[k] & 0x00FFFFFF);
    }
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

    Wave wave;
    i32x4 active[kVectors];
    for (int r = 0; r < kVectors; ++r) {
      wave.right[r] = wave.down[r] = wave.five[r] = wave.one[r] = i32x4{0, 0, 0, 0};
      const int first = 4 * r;
      active[r] = i32x4{first < band.count ? -1 : 0, first + 1 < band.count ? -1 : 0,
                        first + 2 < band.count ? -1 : 0, first + 3 < band.count ? -1 : 0};
    }
    // Steps until the last row enters, four at a time while every row is inside, then until
    // the last row has left and passed its last shares down (one step after its last pixel).
    const ptrdiff_t steps = w + 2 * kRows - 1;
    ptrdiff_t t = 0;
    for (; t < 2 * (kRows - 1) && t < steps; ++t) edgeStep(band, wave, t);
    for (; t + 3 < w; t += 4) innerSteps(band, wave, t, active);
    for (; t < steps; ++t) edgeStep(band, wave, t);
  }
}

}  // namespace kesta
