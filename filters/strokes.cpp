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

// The rows of one call, chosen once: the choice may ask the processor, and runs row after row.
struct Rows {
  GrayWordsRowFn grayWords;
  EdgeRowFn edge;
};

// The ring of three gray rows a band carries down each strip: 12 KB, kept off the stack.
constexpr size_t kRingWords = 3 * kRingRow;

// Rows [y0, y1) of the picture: their gray words into `pixels`, their strokes into `strokes`.
// `above` and `below` are the band's own copies of the entry words of rows y0 - 1 and y1, which
// the neighbouring bands turn gray (null where the band needs none: the picture's edge, or one
// band over the whole picture); the band turns its copies gray as it turns its own rows. With
// `line` (kStrip words), each row of a strip is made there and streamed to `strokes` and the
// mirror, which would otherwise first read every line the strokes overwrite.
void strokesBand(const Rows& rows, int32_t* pixels, int32_t* strokes, size_t w, size_t h,
                 size_t y0, size_t y1, int32_t* above, int32_t* below, uint16_t* ring,
                 int32_t* line, int32_t flip, Mirror mirror) {
  const int32_t borderWord = strokeWord(flip);
  std::memset(ring, 0, kRingWords * sizeof(uint16_t));
  for (size_t x0 = 0; x0 < w; x0 += kStrip) {
    const size_t x1 = w - x0 > kStrip ? x0 + kStrip : w;
    // Ring index i holds column x0 - 1 + i. The strip turns its own columns gray, the column to
    // its left is already gray, the one to its right is read without writing.
    auto grayRow = [&](size_t y, uint16_t* g) {
      int32_t* const row = y < y0 ? above : y >= y1 ? below : pixels + y * w;
      rows.grayWords(row + x0, row + x0, x1 - x0, g + 1);
      if (x0 > 0) g[0] = static_cast<uint16_t>(row[x0 - 1] & 255);
      if (x1 < w) g[x1 - x0 + 1] = static_cast<uint16_t>(grayOf(row[x1]));
    };
    uint16_t* up = ring;
    uint16_t* mid = ring + kRingRow;
    uint16_t* down = ring + 2 * kRingRow;
    if (y0 > 0) grayRow(y0 - 1, up);
    grayRow(y0, mid);
    const size_t xs = x0 > 0 ? x0 : 1;
    const size_t xe = x1 < w ? x1 : w - 1;
    for (size_t y = y0; y < y1; ++y) {
      if (y + 1 < h) grayRow(y + 1, down);
      // The strip's row: out[i] is column x0 + i.
      int32_t* const out = line != nullptr ? line : strokes + y * w + x0;
      if (y == 0 || y + 1 == h) {
        for (size_t x = x0; x < x1; ++x) out[x - x0] = borderWord;
      } else {
        if (x0 == 0) out[0] = borderWord;
        rows.edge(up + (xs - x0), mid + (xs - x0), down + (xs - x0), out + (xs - x0), xe - xs,
                  flip);
        if (x1 == w) out[w - 1 - x0] = borderWord;
      }
      if (line != nullptr) {
        streamWords(strokes + y * w + x0, line, x1 - x0, true);
        mirror.put(y * w + x0, line, x1 - x0);
      } else {
        mirror.copy(out, x1 - x0);
      }
      uint16_t* const oldUp = up;
      up = mid;
      mid = down;
      down = oldUp;
    }
  }
}

}  // namespace

bool convertStrokesMirrored(int32_t* pixels, int32_t* strokes, int width, int height,
                            bool brightStrokes, int32_t* result) {
  if (width <= 0 || height <= 0) return true;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const int32_t flip = brightStrokes ? 0 : 255;
  const Mirror mirror{result, strokes, streams(w * h)};

  if (w < 3 || h < 3) {
    // No inner pixel: gray words and borders only.
    const int32_t borderWord = strokeWord(flip);
    grayWordsRow(pixels, pixels, w * h);
    for (size_t i = 0; i < w * h; ++i) strokes[i] = borderWord;
    mirror.copyRange(0, w * h);
    return true;
  }

  const Rows rows{chosenRow(kGrayWordsRows).row, chosenRow(kEdgeRows).row};
  const BandPlan plan = planBands(h, w, kStrokesMinPixels);
  // Every band's memory is taken before any band writes: the saved neighbour rows and a ring
  // (and, streaming, a line) per thread. Without it, the whole picture in one band, which needs
  // one of each.
  const bool stream = mirror.stream;
  const uint64_t threadBytes = Scratch::bytesFor<uint16_t>(kRingWords) +
                               (stream ? Scratch::bytesFor<int32_t>(kStrip) : 0);
  const size_t savedWords = savedRowsWords<2>(plan, w);
  Scratch memory;
  if (plan.bands > 1 &&
      memory.allocate(Scratch::bytesFor<int32_t>(savedWords) +
                      threadBytes * static_cast<uint64_t>(plan.threads))) {
    int32_t* const saved = memory.take<int32_t>(savedWords);
    uint16_t* rings[kMaxThreads];
    int32_t* lines[kMaxThreads];
    for (int t = 0; t < plan.threads; ++t) {
      rings[t] = memory.take<uint16_t>(kRingWords);
      lines[t] = stream ? memory.take<int32_t>(kStrip) : nullptr;
    }
    saveRowsThenRun<2>(
        plan, pixels, w, h, saved,
        [h](size_t y0, size_t y1, size_t i) { return i == 0 ? (y0 > 0 ? y0 - 1 : h) : y1; },
        [&](size_t y0, size_t y1, int32_t* own, int worker) {
          strokesBand(rows, pixels, strokes, w, h, y0, y1, own, own + w, rings[worker],
                      lines[worker], flip, mirror);
        });
    return true;
  }
  Scratch one;
  if (!one.allocate(threadBytes)) return false;
  uint16_t* const ring = one.take<uint16_t>(kRingWords);
  strokesBand(rows, pixels, strokes, w, h, 0, h, nullptr, nullptr, ring,
              stream ? one.take<int32_t>(kStrip) : nullptr, flip, mirror);
  return true;
}

bool convertStrokes(int32_t* pixels, int32_t* strokes, int width, int height, bool brightStrokes) {
  return convertStrokesMirrored(pixels, strokes, width, height, brightStrokes, nullptr);
}

}  // namespace kesta
