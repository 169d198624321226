// Floyd–Steinberg dither of the green channel to pure black and white.
//
// Contract: in place over width*height pixel words. Out: 0x00FFFFFF (white) or 0x00000000
// (black), alpha 0. The error of each pixel goes to its right (7/16), lower-left (3/16),
// lower (5/16) and lower-right (1/16) neighbours, each share truncated toward zero on its own;
// rows in raster order, always left to right. Integer arithmetic only. Rows run side by side,
// each two pixels behind the one above it, each in its own left-to-right order: every pixel
// has collected all of its shares when it is settled, so the result is that of the plain loop.
#pragma once

#include <cstdint>

namespace kesta {

// `mirror`, when not null, receives a copy of every row as soon as it is settled
// (pixel/mirror.h): width*height words that do not overlap `pixels`.
void doDither(int32_t* pixels, int width, int height);
// The same, with a copy of every row written into `mirror` as soon as it is settled
// (pixel/mirror.h): width*height words that do not overlap `pixels`.
void doDitherMirrored(int32_t* pixels, int width, int height, int32_t* mirror);
void doDitherMirrored(int32_t* pixels, int width, int height, int32_t* mirror);

}  // namespace kesta
