// Literal versions of every filter, read straight off their descriptions: same loop orders,
// same operations, no cleverness. The library's fast code is tested against these bit for bit.
// They use only the exported C channel functions and plain loops.
#pragma once

#include <cstdint>
#include <vector>

namespace kesta::ref {

int32_t grayValue(int32_t r, int32_t g, int32_t b);

// Point filters, column by column as described; convertGray reads `in` and writes `out`.
void convertGray(const int32_t* in, int32_t* out, int width, int height);
void convertSingle(int32_t* pixels, int width, int height);
void convertInk(int32_t* pixels, int width, int height);
void convertNegative(int32_t* pixels, int width, int height);

// Print raster: three whole-picture passes; a dot byte per dot; packing bit by bit.
void doDither(int32_t* pixels, int width, int height);
void convertArgbToGrayscale(const int32_t* pixels, int width, int height, int paddedWidth,
                            int8_t* dots);
void createRawMonochromeData(const int8_t* dots, int length, int8_t* packed);

}  // namespace kesta::ref
