// The printer's raster: one dot byte per dot, then the dots packed eight to a byte.
// Throughout, 1 is a light dot and 0 a dark one; nothing here inverts.
#pragma once

#include <cstdint>

namespace kesta {

// Reads width*height pixel words, writes height*paddedWidth dot bytes into `dots`: 1 where the
// word's lowest byte is above 127, else 0; columns width..paddedWidth-1 of every row are 1.
// Contract: 0 <= width <= paddedWidth; `pixels` and `dots` do not overlap.
void convertArgbToGrayscale(const int32_t* pixels, int width, int height, int paddedWidth,
                            int8_t* dots);

// Reads `length` dot bytes, writes `length` bytes into `packed`: byte i/8 holds dots i..i+7 of
// every complete group of eight, the first in bit 7, a bit set only for a dot byte of exactly 1.
// The bytes after the first length/8 carry no dots and are 0. The two buffers do not overlap.
void createRawMonochromeData(const int8_t* dots, int length, int8_t* packed);

}  // namespace kesta
