// Window sums (enhance_engine.h, point 1 and the integer ranges): column sums of one channel
// that slide down one row at a time, and the sum of every window of a row from them, in the
// form its size allows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "enhance/enhance_engine.h"
#include "pixel/row_table.h"
#include "pixel/scratch.h"
#include "pixel/vector_paths.h"

namespace kesta::enhance {

// What a column keeps: the sums alone (the capped text), or the sums of squares beside them.
enum class Squares { kSkip, kKeep };

// The shift of image channel c (0 red, 1 green, 2 blue) in a pixel word; the text reads shift 0.
constexpr unsigned channelShift(int c) { return static_cast<unsigned>(16 - 8 * c); }

// Column sums of one channel (`shift` selects it: 16 red, 8 green, 0 blue and the text) slide
// down one row: `in` enters, `out` leaves; col2 is read and written only with Squares::kKeep.
// Unsigned wrap-around is exact since every true column sum is non-negative and fits.
using SlideDownRowFn = void (*)(const int32_t* in, const int32_t* out, size_t width,
                                unsigned shift, Squares squares, uint32_t* col, uint32_t* col2);

#define KESTA_ROWS_slide(X) \
  X(SlideDownRow, C) \
  X(SlideDownRow, Vec) \
  X(SlideDownRow, SSE2) \
  X(SlideDownRow, AVX2)

KESTA_ROWS_slide(KESTA_DECLARE_ROW)

inline constexpr RowVariant<SlideDownRowFn> kSlideDownRows[] = {
    KESTA_ROWS_slide(KESTA_ROW_VARIANT)};

// prefix[0] = 0, prefix[j + 1] = col[0] + … + col[j] modulo 2³², for j < n.
using PrefixSumsRowFn = void (*)(const uint32_t* col, size_t n, uint32_t* prefix);

#define KESTA_ROWS_prefix(X) \
  X(PrefixSumsRow, C) \
  X(PrefixSumsRow, Vec) \
  X(PrefixSumsRow, SSE2) \
  X(PrefixSumsRow, AVX2)

KESTA_ROWS_prefix(KESTA_DECLARE_ROW)

inline constexpr RowVariant<PrefixSumsRowFn> kPrefixSumsRows[] = {
    KESTA_ROWS_prefix(KESTA_ROW_VARIANT)};

// Column sums of one channel over the `side` rows from `top` on.
void startColumns(const int32_t* top, size_t width, int64_t side, unsigned shift, uint32_t* col,
                  uint32_t* col2);

// The form of a row's window sums.
enum class SumForm {
  kPrefix,  // narrow windows: prefix sums modulo 2³² of the column sums, each window sum the
            // difference of two entries `side` apart (exact, being below 2³¹)
  kExact,   // exact doubles S and S2; D = N·S2 − S² exact in double
  kSpread,  // exact doubles S, and T1 = D/N in place of S2 (beyond exact double range)
};

// The window sums of a row of windows; only the arrays of the form are set.
struct RowSums {
  SumForm form = SumForm::kPrefix;
  const uint32_t* prefix = nullptr;
  const uint32_t* prefix2 = nullptr;
  size_t side = 0;
  const double* s = nullptr;
  const double* s2 = nullptr;
  const double* t1 = nullptr;

};

// A channel's working rows: column sums, and the window sums of one row made from them.
struct SumRows {
  uint32_t* col;      // width
  uint32_t* col2;     // width
  uint32_t* prefix;   // width
  uint32_t* prefix2;  // width
  double* s;          // windows of a row
  double* s2;
  double* t1;

  static uint64_t bytesFor(size_t width, size_t windows) {
    return 4 * Scratch::bytesFor<uint32_t>(width) + 3 * Scratch::bytesFor<double>(windows);
  }
  static SumRows take(Scratch& scratch, size_t width, size_t windows) {
    SumRows r;
    r.col = scratch.take<uint32_t>(width);
    r.col2 = scratch.take<uint32_t>(width);
    r.prefix = scratch.take<uint32_t>(width);
    r.prefix2 = scratch.take<uint32_t>(width);
    r.s = scratch.take<double>(windows);
    r.s2 = scratch.take<double>(windows);
    r.t1 = scratch.take<double>(windows);
    return r;
  }
};

// The sums of the `count` windows of a row from the column sums in `rows` (squares only with
// Squares::kKeep; a form without S2 is then kPrefix or kExact), the prefix sums made by
// `prefixRow`. Inline: the drivers call it once per row and channel.
inline RowSums windowSums(const Windows& w, const SumRows& rows, Squares squares, size_t count,
                          PrefixSumsRowFn prefixRow) {
  const bool keep = squares == Squares::kKeep;
  const size_t side = static_cast<size_t>(w.side);
  RowSums sums;
  if (w.narrow) {
    const size_t last = count + side - 1;  // columns 0 .. last − 1 are read
    prefixRow(rows.col, last, rows.prefix);
    if (keep) prefixRow(rows.col2, last, rows.prefix2);
    sums.form = SumForm::kPrefix;
    sums.prefix = rows.prefix;
    sums.prefix2 = rows.prefix2;
    sums.side = side;
    return sums;
  }
  // 64-bit running sums, exact as doubles.
  const uint32_t* __restrict col = rows.col;
  const uint32_t* __restrict col2 = rows.col2;
  double* __restrict s = rows.s;
  double* __restrict s2 = rows.s2;
  int64_t a = 0;
  int64_t b = 0;
  for (size_t j = 0; j < side; ++j) {
    a += col[j];
    if (keep) b += col2[j];
  }
  for (size_t i = 0; i < count; ++i) {
    s[i] = static_cast<double>(a);
    a += static_cast<int64_t>(col[i + side]) - col[i];
    if (keep) {
      s2[i] = static_cast<double>(b);
      b += static_cast<int64_t>(col2[i + side]) - col2[i];
    }
  }
  sums.form = SumForm::kExact;
  sums.s = s;
  sums.s2 = s2;
  if (!keep || w.exact) return sums;
  for (size_t i = 0; i < count; ++i) rows.t1[i] = spreadT1(s[i], s2[i], w.n, w.invN, false);
  sums.form = SumForm::kSpread;
  sums.t1 = rows.t1;
  return sums;
}


}  // namespace kesta::enhance
