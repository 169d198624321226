// The literal per-window computation, with the exported statistics functions: for the
// positions whose certificate leaves the output undecided (the fallback) and for windows too
// large for 32-bit column sums (the literal path). Both drivers use it.
#pragma once

#include <cstdint>

#include "enhance/enhance_engine.h"
#include "enhance/enhance_rows.h"

namespace kesta::enhance {

// One call's windows, as the literal code reads them.
struct LiteralWindows {
  const int32_t* src;
  int width;
  int radius;
  double maxGain;
  const double* gv;  // the image's whole-picture variances, per channel
};

// Every handled position (x in `xs`) of rows y0 .. y1 − 1, written into dst as the literal
// code writes it.
void literalRows(Statistic stat, const LiteralWindows& w, Span xs, int64_t y0, int64_t y1,
                 int32_t* dst);

// The fallback for row y: every position xs.first + i whose ends lo[c][i], hi[c][i] differ for
// some channel c (text: the one; image: red, green, blue) is recomputed literally into
// target[i], the image's agreeing channels kept from lo. Returns the number of positions
// (text) or channels (image) recomputed.
int64_t settleRow(Statistic stat, const LiteralWindows& w, Span xs, int64_t y,
                  const int32_t* const lo[], const int32_t* const hi[], int32_t* target);

}  // namespace kesta::enhance
