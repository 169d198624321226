#include "filters/strokes.h"

#include <cstddef>
#include <cstring>

#include "filters/edge_rows.h"
#include "pixel/bands.h"
#include "pixel/gray_rows.h"
#include "pixel/mirror.h"
#include "pixel/pixel.h"
#include "pixel/scratch.h"

namespace kesta {
namespace {

constexpr size_t kStrip = kStrokesStrip;
constexpr size_t kRingRow = kStrip + 2;  // one column of margin on each side

// Below this many pixels the strokes keep to the caller's thread (docs/performance.md).
constexpr size_t kStrokesMinPixels = size_t{1} << 20;

void edgeRow(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out,
             size_t n, int32_t flip) {
  chosenRow(kEdgeRows).row(up, mid, down, out, n, flip);
}

// The entry words of the rows next to a band, which the neighbouring bands turn gray: row
// y0 - 1 (`above`) and row y1 (`below`), each null where the band needs none (the picture's
// edge, or one band over the whole picture).
struct Neighbours {
  const int32_t* above;
  const int32_t* below;
};

// Rows [y0, y1) of the picture: their gray words into `pixels`, their strokes into `strokes`.
void strokesBand(int32_t* pixels, int32_t* strokes, size_t w, size_t h, size_t y0, size_t y1,
                 Neighbours neighbours, int32_t flip, Mirror mirror) {
  const int32_t borderWord = strokeWord(flip);
  // The gray row, chosen once: the choice may ask the processor, and runs row after row.
  const GrayWordsRowFn grayWords = chosenRow(kGrayWordsRows).row;
  uint16_t ring[3][kRingRow];
  std::memset(ring, 0, sizeof ring);
  int32_t unused[kStrip];  // gray words of a neighbour's row, which only its own band writes
  for (size_t x0 = 0; x0 < w; x0 += kStrip) {
    const size_t x1 = w - x0 > kStrip ? x0 + kStrip : w;
    // Ring index i holds column x0 - 1 + i. The strip turns its own columns gray in `pixels`;
    // the column to its left is already gray, the one to its right is read without writing.
    auto grayRow = [&](size_t y, uint16_t* g) {
      if (y < y0 || y >= y1) {
        const int32_t* row = y < y0 ? neighbours.above : neighbours.below;
        grayWords(row + x0, unused, x1 - x0, g + 1);
        if (x0 > 0) g[0] = static_cast<uint16_t>(grayOf(row[x0 - 1]));
        if (x1 < w) g[x1 - x0 + 1] = static_cast<uint16_t>(grayOf(row[x1]));
        return;
      }
      int32_t* row = pixels + y * w;
      grayWords(row + x0, row + x0, x1 - x0, g + 1);
      if (x0 > 0) g[0] = static_cast<uint16_t>(row[x0 - 1] & 255);
      if (x1 < w) g[x1 - x0 + 1] = static_cast<uint16_t>(grayOf(row[x1]));
    };
    uint16_t* up = ring[0];
    uint16_t* mid = ring[1];
    uint16_t* down = ring[2];
    if (y0 > 0) grayRow(y0 - 1, up);
    grayRow(y0, mid);
    const size_t xs = x0 > 0 ? x0 : 1;
    const size_t xe = x1 < w ? x1 : w - 1;
    for (size_t y = y0; y < y1; ++y) {
      if (y + 1 < h) grayRow(y + 1, down);
      int32_t* out = strokes + y * w;
      if (y == 0 || y + 1 == h) {
        for (size_t x = x0; x < x1; ++x) out[x] = borderWord;
      } else {
        if (x0 == 0) out[0] = borderWord;
        edgeRow(up + (xs - x0), mid + (xs - x0), down + (xs - x0), out + xs, xe - xs, flip);
        if (x1 == w) out[w - 1] = borderWord;
      }
      mirror.copy(out + x0, x1 - x0);
      uint16_t* const oldUp = up;
      up = mid;
      mid = down;
      down = oldUp;
    }
  }
}

}  // namespace

void convertStrokesMirrored(int32_t* pixels, int32_t* strokes, int width, int height,
                            bool brightStrokes, int32_t* result) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const int32_t flip = brightStrokes ? 0 : 255;
  const Mirror mirror{result, strokes};

  if (w < 3 || h < 3) {
    // No inner pixel: gray words and borders only.
    const int32_t borderWord = strokeWord(flip);
    grayWordsRow(pixels, pixels, w * h);
    for (size_t i = 0; i < w * h; ++i) strokes[i] = borderWord;
    mirror.copyRange(0, w * h);
    return;
  }

  const BandPlan plan = planBands(h, w, kStrokesMinPixels);
  Scratch memory;
  if (plan.bands <= 1 || !memory.allocate(Scratch::bytesFor<int32_t>(2 * w * plan.bands))) {
    // One band, or no memory for the neighbours' rows: the whole picture in one band.
    strokesBand(pixels, strokes, w, h, 0, h, Neighbours{nullptr, nullptr}, flip, mirror);
    return;
  }
  // Phase 0 saves each band's neighbour rows while all rows still hold their entry words;
  // phase 1 runs the bands, which write only their own rows.
  int32_t* const saved = memory.take<int32_t>(2 * w * plan.bands);
  struct Context {
    int32_t* pixels;
    int32_t* strokes;
    int32_t* saved;
    size_t w, h;
    BandPlan plan;
    int32_t flip;
    Mirror mirror;
  } context{pixels, strokes, saved, w, h, plan, flip, mirror};
  BandWork work;
  work.context = &context;
  work.phases = 2;
  work.bands[0] = work.bands[1] = plan.bands;
  work.run = [](void* c, int phase, size_t band, int) {
    const Context& k = *static_cast<const Context*>(c);
    const size_t y0 = bandBegin(k.plan, band), y1 = bandEnd(k.plan, band, k.h);
    int32_t* const above = k.saved + 2 * band * k.w;
    int32_t* const below = above + k.w;
    if (phase == 0) {
      if (y0 > 0) std::memcpy(above, k.pixels + (y0 - 1) * k.w, k.w * sizeof(int32_t));
      if (y1 < k.h) std::memcpy(below, k.pixels + y1 * k.w, k.w * sizeof(int32_t));
      return;
    }
    strokesBand(k.pixels, k.strokes, k.w, k.h, y0, y1,
                Neighbours{y0 > 0 ? above : nullptr, y1 < k.h ? below : nullptr}, k.flip,
                k.mirror);
  };
  runBands(work, plan.threads);
}

void convertStrokes(int32_t* pixels, int32_t* strokes, int width, int height, bool brightStrokes) {
  convertStrokesMirrored(pixels, strokes, width, height, brightStrokes, nullptr);
}

}  // namespace kesta
