// Point filters: every output pixel depends on its own input pixel alone.
//
// Contract: each reads and writes exactly the indices 0 .. width*height-1; width, height >= 0
// and width*height fits in an int (the frames check it). `mirror`, when not null, receives a
// copy of every output word (width*height of them) as it is written (pixel/mirror.h); it must
// not overlap the picture.
#pragma once

#include <cstdint>

namespace kesta {

// Reads `in`, writes ARGB(alpha, v, v, v) with v the gray value into `out`. `in` and `out` may
// be the same buffer (a VM may hand out the array's own storage twice), but not overlap
// otherwise.
void convertGray(const int32_t* in, int32_t* out, int width, int height);
void convertGrayMirrored(const int32_t* in, int32_t* out, int width, int height, int32_t* mirror);

// In place: opaque white where red + green + blue > 380, opaque black elsewhere.
void convertSingle(int32_t* pixels, int width, int height);
void convertSingleMirrored(int32_t* pixels, int width, int height, int32_t* mirror);

// In place: opaque white where (6966 r + 23436 g + 2366 b) >> 15 > 126, opaque black elsewhere.
void convertInk(int32_t* pixels, int width, int height);
void convertInkMirrored(int32_t* pixels, int width, int height, int32_t* mirror);

// In place: every colour channel becomes 255 minus itself; alpha is kept.
void convertNegative(int32_t* pixels, int width, int height);
void convertNegativeMirrored(int32_t* pixels, int width, int height, int32_t* mirror);

}  // namespace kesta
