#include "filters/strokes.h"

#include <cstddef>
#include <cstring>

#include "filters/edge_rows.h"
#include "pixel/gray_rows.h"
#include "pixel/pixel.h"

namespace kesta {
namespace {

constexpr size_t kStrip = kStrokesStrip;
constexpr size_t kRingRow = kStrip + 2;  // one column of margin on each side

void edgeRow(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out,
             size_t n, int32_t flip) {
  chosenRow(kEdgeRows).row(up, mid, down, out, n, flip);
}

}  // namespace

void convertStrokes(int32_t* pixels, int32_t* strokes, int width, int height, bool brightStrokes) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const int32_t flip = brightStrokes ? 0 : 255;
  const int32_t borderWord = strokeWord(flip);

  if (w < 3 || h < 3) {
    // No inner pixel: gray words and borders only.
    grayWordsRow(pixels, pixels, w * h);
    for (size_t i = 0; i < w * h; ++i) strokes[i] = borderWord;
    return;
  }

  // The gray row, chosen once: the choice may ask the processor, and runs row after row.
  const GrayWordsRowFn grayWords = chosenRow(kGrayWordsRows).row;
  uint16_t ring[3][kRingRow];
  std::memset(ring, 0, sizeof ring);
  for (size_t x0 = 0; x0 < w; x0 += kStrip) {
    const size_t x1 = w - x0 > kStrip ? x0 + kStrip : w;
    // Ring index i holds column x0 - 1 + i. The strip turns its own columns gray in `pixels`;
    // the column to its left is already gray, the one to its right is read without writing.
    auto grayRow = [&](size_t y, uint16_t* g) {
      int32_t* row = pixels + y * w;
      grayWords(row + x0, row + x0, x1 - x0, g + 1);
      if (x0 > 0) g[0] = static_cast<uint16_t>(row[x0 - 1] & 255);
      if (x1 < w) g[x1 - x0 + 1] = static_cast<uint16_t>(grayOf(row[x1]));
    };
    auto borderRow = [&](size_t y) {
      for (size_t x = x0; x < x1; ++x) strokes[y * w + x] = borderWord;
    };
    uint16_t* up = ring[0];
    uint16_t* mid = ring[1];
    uint16_t* down = ring[2];
    grayRow(0, up);
    grayRow(1, mid);
    borderRow(0);
    const size_t xs = x0 > 0 ? x0 : 1;
    const size_t xe = x1 < w ? x1 : w - 1;
    for (size_t y = 1; y + 1 < h; ++y) {
      grayRow(y + 1, down);
      int32_t* out = strokes + y * w;
      if (x0 == 0) out[0] = borderWord;
      edgeRow(up + (xs - x0), mid + (xs - x0), down + (xs - x0), out + xs, xe - xs, flip);
      if (x1 == w) out[w - 1] = borderWord;
      uint16_t* const oldUp = up;
      up = mid;
      mid = down;
      down = oldUp;
    }
    borderRow(h - 1);
  }
}

}  // namespace kesta
