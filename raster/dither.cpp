#include "raster/dither.h"

#include <cstddef>
#include <cstring>

#include "pixel/bands.h"
#include "pixel/mirror.h"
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
  // The multiples as sums, 1e, 3e, 5e, 7e each with the bias: no constant vectors to hold.
  const i16x8 twice = e + e;
  const i16x8 e1 = e + ((e >> 15) & 15);
  const i16x8 e3 = e1 + twice;
  const i16x8 e5 = e3 + twice;
  wave.right = (e5 + twice) >> 4;
  const i16x8 three = e3 >> 4;
  const i16x8 five = e5 >> 4;
  const i16x8 one = e1 >> 4;
  wave.down = three + wave.five;
  wave.five = five + wave.one;
  wave.one = one;
  return isWhite;
}

struct Band {
  int32_t* rows[kRows];  // rows past the group point at its first row and are never stored
  int count;             // rows of the group
  int32_t* next;         // the row below the group, or null
  ptrdiff_t width;
};

// The row below the group gets its level: its green plus all shares of the group's last row,
// lane kRows - 1 or, in a group of fewer rows with a row below it (kFull false), lane count - 1.
// After step t - 1 that lane's shares complete the pixel t - 2 count of the row below.
template <bool kFull>
inline ptrdiff_t downLag(const Band& band) {
  return kFull ? 2 * kRows : 2 * band.count;
}

// The pixel of the row below that step t - 1 completes, where it lies inside the picture, as
// in every inner step (see kLead): one loop-invariant test there instead of three per step.
template <bool kFull>
inline void passDownInside(const Band& band, const Wave& wave, ptrdiff_t t) {
  const ptrdiff_t x = t - downLag<kFull>(band);
  if (band.next != nullptr) {
    band.next[x] = green(band.next[x]) + (kFull ? wave.down[kRows - 1] : wave.down[band.count - 1]);
  }
}

// The same anywhere, the edges' steps included.
template <bool kFull>
inline void passDown(const Band& band, const Wave& wave, ptrdiff_t t) {
  const ptrdiff_t x = t - downLag<kFull>(band);
  if (x >= 0 && x < band.width) passDownInside<kFull>(band, wave, t);
}

// A step at the picture's left or right edge, lane by lane.
template <bool kFull>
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
  passDown<kFull>(band, wave, t + 1);
}

// Steps at the left edge before the first inner step: past them every row is inside the
// picture, and so is the pixel of the row below that each step completes (t - 2 count >= 0).
constexpr ptrdiff_t kLead = 2 * kRows - 1;

// Eight steps t0 .. t0 + 7, t0 >= kLead, where every row's eight pixels lie inside the picture:
// rows are read and written eight words at a time and turned into lanes by an 8 x 8 transpose.
// Inlined at each of its call sites (the piped and the plain loop): as a call, Clang keeps the
// wave in memory and stores and reloads it every eight steps.
template <bool kFull>
__attribute__((always_inline)) inline void innerSteps(const Band& band, Wave& wave, ptrdiff_t t0, i16x8 active) {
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
    passDownInside<kFull>(band, wave, t0 + k + 1);
  }
  transpose(white);
#pragma GCC unroll 8
  for (int j = 0; j < kRows; ++j) {
    if (j < band.count) storeWords(band.rows[j] + t0 - 2 * j, white[j]);
  }
}

// A band's neighbours in the wavefront: `above` is the band whose last row gives this band's
// first row its levels, `below` this band's own counter, which the band below waits on; each
// counts the pixels of that row whose levels are complete. kNone where there is none.
constexpr size_t kNone = ~size_t{0};
struct Pipe {
  Wavefront* wave;
  size_t above;
  size_t below;
};

// Steps a pipelined group runs between two looks at its neighbours: few enough that the band
// below follows closely, many enough that the atomics cost nothing.
constexpr ptrdiff_t kPipeSteps = 64;

// One group of up to kRows rows as a wavefront. kPiped: the group waits, before each stretch of
// steps, until the band above has given its first row the levels those steps read, and tells
// the band below how far its own last row has passed shares down.
template <bool kFull, bool kPiped>
void runGroup(const Band& band, Pipe pipe) {
  const ptrdiff_t w = band.width;
  const i16x8 zero = {0, 0, 0, 0, 0, 0, 0, 0};
  Wave wave = {zero, zero, zero, zero};
  i16x8 active = zero;
  for (int j = 0; j < band.count; ++j) active[j] = -1;
  // Lane 0 reads its row up to x = t at step t, and 8 pixels at once in the inner steps.
  auto await = [&](ptrdiff_t x) {
    if (kPiped && pipe.above != kNone) pipe.wave->waitFor(pipe.above, static_cast<size_t>(x < w ? x : w));
  };
  auto tell = [&](ptrdiff_t t) {  // after step t - 1: pixels 0 .. t - lag are complete
    if (kPiped && pipe.below != kNone) {
      const ptrdiff_t x = t + 1 - downLag<kFull>(band);
      pipe.wave->publish(pipe.below, static_cast<size_t>(x < 0 ? 0 : x > w ? w : x));
    }
  };
  // Steps until the last row enters, eight at a time while every row is inside, then until
  // the last row has left and passed its last shares down (one step after its last pixel).
  const ptrdiff_t steps = w + 2 * kRows - 1;
  ptrdiff_t t = 0;
  await(kLead);
  for (; t < kLead && t < steps; ++t) edgeStep<kFull>(band, wave, t);
  if (kPiped) {
    while (t + kRows - 1 < w) {
      ptrdiff_t end = t + kPipeSteps;
      if (end > w - (kRows - 1)) end = w - (kRows - 1);
      await(end + kRows - 1);
      for (; t < end; t += kRows) innerSteps<kFull>(band, wave, t, active);
      tell(t);
    }
  } else {
    for (; t + kRows - 1 < w; t += kRows) innerSteps<kFull>(band, wave, t, active);
  }
  await(w);
  for (; t < steps; ++t) edgeStep<kFull>(band, wave, t);
  tell(steps);
}

// The picture's row 0 takes its levels before the first group; every later group's first row
// gets its levels from the group above.
void firstRowLevels(int32_t* pixels, ptrdiff_t w) {
  for (ptrdiff_t x = 0; x < w; ++x) pixels[x] = green(pixels[x]);
}

// Rows [y0, y1) in groups of kRows. A group's rows are settled when it ends (their errors go
// only into the row below the group), so the mirror gets them then.
template <bool kPiped>
void ditherRows(int32_t* pixels, ptrdiff_t w, ptrdiff_t h, ptrdiff_t y0, ptrdiff_t y1, Pipe pipe,
                Mirror mirror) {
  for (ptrdiff_t g = y0; g < y1; g += kRows) {
    Band band;
    band.width = w;
    band.count = static_cast<int>(y1 - g < kRows ? y1 - g : kRows);
    for (int j = 0; j < kRows; ++j) {
      band.rows[j] = pixels + (j < band.count ? g + j : g) * w;
    }
    band.next = g + band.count < h ? pixels + (g + band.count) * w : nullptr;
    // Only the band's first group waits, only its last one tells.
    const Pipe own{pipe.wave, g == y0 ? pipe.above : kNone, g + band.count == y1 ? pipe.below : kNone};
    if (band.count == kRows || band.next == nullptr) {
      runGroup<true, kPiped>(band, own);
    } else {
      runGroup<false, kPiped>(band, own);
    }
    mirror.copy(band.rows[0], static_cast<size_t>(band.count) * static_cast<size_t>(w));
  }
}

// Below this many pixels the dither keeps to the caller's thread (docs/performance.md).
constexpr size_t kDitherMinPixels = size_t{1} << 21;

}  // namespace

void doDitherMirrored(int32_t* pixels, int width, int height, int32_t* result) {
  if (width <= 0 || height <= 0) return;
  const ptrdiff_t w = width;
  const ptrdiff_t h = height;
  const Mirror mirror{result, pixels, streams(static_cast<size_t>(w) * static_cast<size_t>(h))};
  const BandPlan plan =
      planWavefront(static_cast<size_t>(h), static_cast<size_t>(w), kDitherMinPixels, kRows);
  Wavefront wave;
  if (plan.bands <= 1 || !wave.allocate(plan.bands)) {
    firstRowLevels(pixels, w);
    ditherRows<false>(pixels, w, h, 0, h, Pipe{nullptr, kNone, kNone}, mirror);
    return;
  }
  // A wavefront across the bands: bands are handed out in order, and each one follows the band
  // above it a stretch of steps behind, so every thread that holds a band makes progress.
  // (The sizes by value: their addresses would escape into the runner, and GCC then keeps them
  // in memory in the one-band loop above too.)
  runBands(plan, [pixels, w, h, mirror, &plan, &wave](size_t b, int) {
    const auto y0 = static_cast<ptrdiff_t>(bandBegin(plan, b));
    const auto y1 = static_cast<ptrdiff_t>(bandEnd(plan, b, static_cast<size_t>(h)));
    if (b == 0) firstRowLevels(pixels, w);
    ditherRows<true>(pixels, w, h, y0, y1,
                     Pipe{&wave, b > 0 ? b - 1 : kNone, b + 1 < plan.bands ? b : kNone}, mirror);
  });
}

void doDither(int32_t* pixels, int width, int height) {
  doDitherMirrored(pixels, width, height, nullptr);
}

}  // namespace kesta
