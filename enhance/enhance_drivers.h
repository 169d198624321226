// The drivers of both enhancements (enhance/word_enhance.cpp, image_enhance.cpp): the policy
// they run with, the band of rows they work on and what they report. The library's entries run
// the whole picture with the default policy; tests hand other policies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "enhance/enhance_engine.h"
#include "enhance/enhance_rows.h"
#include "pixel/mirror.h"
#include "pixel/bands.h"

namespace kesta::enhance {

// The margin's width and the rows that run. The library runs the defaults; tests widen the
// margin enormously so that the fallback runs on thousands of pixels, remove it (widen 0) to
// show that pictures built for it need it, send every call down the literal path
// (columnSideLimit 0), or run other rows.
struct Policy {
  double widen = 1.0;                          // scales η (point 5)
  int64_t columnSideLimit = kColumnSideLimit;  // larger windows take the literal path
  Rows rows = chosenRows();
};

// Rows y0 .. y1 − 1 of the picture. A driver handles the positions of these rows only, with
// window sums and a fallback count of its own, and writes no other row of dst: bands of one
// picture may run on different threads at once (all read the whole of src).
struct Band {
  int64_t y0;
  int64_t y1;
  // The call's second destination: the driver copies each of its rows there, whole, once the
  // row is final (pixel/mirror.h; `from` is dst).
  Mirror mirror{nullptr, nullptr};
  // Rows [r0, r1) of dst are final.
  void mirrorRows(int width, int64_t r0, int64_t r1) const {
    if (r1 > r0) {
      mirror.copyRange(static_cast<size_t>(r0) * static_cast<size_t>(width),
                       static_cast<size_t>(r1) * static_cast<size_t>(width));
    }
  }
};

struct Outcome {
  bool done = true;       // false only when working memory could not be had: dst unchanged
  int64_t fallbacks = 0;  // positions (text) or channels (image) recomputed literally
};

// Whether the text's means come from a table (point 1): where the rows read one, its 255·N + 1
// entries, each two divisions to build, are few beside the `windows`, and it is small enough to
// stay in cache.
bool textMeanTable(int radius, int64_t windows);

Outcome wordEnhanceBand(const int32_t* src, int32_t* dst, int width, int height, int radius,
                        int maxGain, Band band, const Policy& policy);
Outcome wordEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                        int maxGain, const Policy& policy);
// The same, with every element of dst copied into `mirror` (width*height words) row by row.
Outcome wordEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                        int maxGain, const Policy& policy, int32_t* mirror);

// The whole picture's variances GV[c] (red, green, blue), bit for bit the literal sequential
// sums: once per call, shared by its bands. Where bands run (or the picture is large), from
// histograms of chunks of kVarianceChunk pixels made in bands, stepped in order
// (enhance/picture_variances.cpp); elsewhere, and when that memory cannot be had, `squares`.
// `request` is the call's KESTA_THREADS, read once (pixel/bands.h).
void pictureVariances(const int32_t* src, int width, int height, PictureSquaresFn squares,
                      double gv[3], ThreadRequest request = threadRequest());

// Pixels per chunk of the histograms, in picture order.
constexpr size_t kVarianceChunk = 16384;
// From this many pixels the histograms pay on one thread too.
constexpr size_t kVarianceOneThreadPixels = size_t{1} << 19;

// Test hooks, process-wide. Chunks of this many pixels (at most 32,768; 0 restores the
// default), and how the chunks are stepped.
void setVarianceChunkForTesting(size_t pixels);
enum class VarianceSteps {
  kDefault = 0,
  kLiteral = 1,   // every chunk literally, from the sum before it
  kNoMemory = 2,  // as if the histograms' memory could not be had
};
void setVarianceStepsForTesting(VarianceSteps steps);

// Where bands run and every channel is capped everywhere (enhance_engine.h point 7), lower
// bounds of GV that still cap every channel, from the channels' histograms instead of the
// sequential sum; a band with these runs as with GV itself. False where that is not certain.
bool cappedWithoutVariances(const int32_t* src, int width, int height, int radius, int maxGain,
                            const Policy& policy, double gvLow[3],
                            ThreadRequest request = threadRequest());

Outcome imageEnhanceBand(const int32_t* src, int32_t* dst, int width, int height, int radius,
                         int maxGain, const double gv[3], Band band, const Policy& policy);
Outcome imageEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                         int maxGain, const Policy& policy);
Outcome imageEnhanceWith(const int32_t* src, int32_t* dst, int width, int height, int radius,
                         int maxGain, const Policy& policy, int32_t* mirror);

}  // namespace kesta::enhance
