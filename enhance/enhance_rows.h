// The rows that turn a row of window sums into outputs: the certificate (enhance_engine.h,
// points 3 to 6) and the capped rows (point 7), and the whole picture's sums of squares of the
// image. Each family is a plain row `_C` and the vector rows this build compiled, in a variant
// table; every row gives the plain row's bits.
//
// The vector rows are written once, over four windows at a time, in enhance/enhance_lanes.h:
// _SSE2 (x86), _NEON64 (arm64), _Vec (GCC/Clang vector types only: the portable build) in
// enhance/enhance_rows.cpp, and _AVX2 (x86-64, chosen at run time) in
// enhance/enhance_rows_avx2.cpp. armv7 runs the plain rows: its NEON has no double lanes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "enhance/window_sums.h"
#include "pixel/row_table.h"
#include "pixel/vector_paths.h"

namespace kesta::enhance {

// Which enhancement a row serves: the text (low byte, two divisions by N, opaque grays written
// where decided, black windows left alone) or one image channel (one division, uniform
// channels keep their value).
enum class Statistic { kText, kImage };

// What the certificate rows need besides the row: the call's constants.
struct RowConstants {
  double n;
  double invN;
  double cLow;   // fl(C·(1 − η)), C = 150·N (text) or fl(GV·fl(sqrt N)) (image)
  double cHigh;  // fl(C·(1 + η))
  double maxGain;
  // Text, SumForm::kPrefix only: per window sum S, {m, N·(fl(S/N) − m)²} as textMoments forms
  // them, or null. A row may look its moments up here instead of dividing: the same values.
  const double* meanTable;
};

// The certificate for a row of `count` windows (points 3 to 6): the window sums, the centre
// words `line`, the channel at `shift` (the text reads the low byte); both ends of the output
// bracket into lo and hi. The text also writes the opaque gray of every window whose ends agree
// into `target` and leaves black windows alone (lo = hi = -1 in the plain row); the image does
// not read `target`. Returns non-zero when some window's ends differ.
using CertifyRowFn = int32_t (*)(Statistic stat, const RowSums& sums, const int32_t* line,
                                 unsigned shift, size_t count, const RowConstants& k,
                                 int32_t* lo, int32_t* hi, int32_t* target);

#define KESTA_ROWS_certify(X) \
  X(CertifyRow, C) \
  X(CertifyRow, PortableVec) \
  X(CertifyRow, SSE2) \
  X(CertifyRow, NEON64) \
  X(CertifyRow, AVX2)

KESTA_ROWS_certify(KESTA_DECLARE_ROW)

inline constexpr RowVariant<CertifyRowFn> kCertifyRows[] = {
    KESTA_ROWS_certify(KESTA_ROW_VARIANT)};

// Capped rows (point 7), for calls whose maxGain no window's gain falls below: the output of
// every window from its sum alone, m + maxGain·(value − m). The text writes its opaque grays
// into `out` and leaves black windows alone; the image writes the channel into `out`. The sums
// need S2 (or T1) for the image only.
using CappedRowFn = void (*)(Statistic stat, const RowSums& sums, const int32_t* line,
                             unsigned shift, size_t count, double n, double maxGain,
                             int32_t* out);

#define KESTA_ROWS_capped(X) \
  X(CappedRow, C) \
  X(CappedRow, PortableVec) \
  X(CappedRow, SSE2) \
  X(CappedRow, NEON64) \
  X(CappedRow, AVX2)

KESTA_ROWS_capped(KESTA_DECLARE_ROW)

inline constexpr RowVariant<CappedRowFn> kCappedRows[] = {
    KESTA_ROWS_capped(KESTA_ROW_VARIANT)};

// The image's whole-picture sums Σ fl(v − m[c])² of each channel (red, green, blue) over
// `total` pixels, each taking its terms one pixel after the other as the literal loop does.
using PictureSquaresFn = void (*)(const int32_t* src, size_t total, const double mean[3],
                                  double q[3]);

#define KESTA_ROWS_squares(X) \
  X(PictureSquares, C) \
  X(PictureSquares, PortableVec) \
  X(PictureSquares, SSE2) \
  X(PictureSquares, NEON64)

KESTA_ROWS_squares(KESTA_DECLARE_ROW)

inline constexpr RowVariant<PictureSquaresFn> kPictureSquaresRows[] = {
    KESTA_ROWS_squares(KESTA_ROW_VARIANT)};

// The rows a driver runs, one of each family.
struct Rows {
  RowVariant<SlideDownRowFn> slide;
  RowVariant<PrefixSumsRowFn> prefix;
  RowVariant<CertifyRowFn> certify;
  RowVariant<CappedRowFn> capped;
  RowVariant<PictureSquaresFn> squares;
};

// What the library runs: the chosen row of every table.
inline Rows chosenRows() {
  return {chosenRow(kSlideDownRows), chosenRow(kPrefixSumsRows), chosenRow(kCertifyRows),
          chosenRow(kCappedRows), chosenRow(kPictureSquaresRows)};
}

// Whether the rows of this build read the text's mean table: x86's do; on ARM two divisions
// cost fewer instructions than its lookups.
constexpr bool kMeanTableRows = KESTA_SSE2 != 0;

}  // namespace kesta::enhance
