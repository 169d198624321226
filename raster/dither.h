// Floyd–Steinberg dither of the green channel to pure black and white.
//
// Contract: in place over width*height pixel words. Out: 0x00FFFFFF (white) or 0x00000000
// (black), alpha 0. The error of each pixel goes to its right (7/16), lower-left (3/16),
// lower (5/16) and lower-right (1/16) neighbours, each share truncated toward zero on its own;
// rows in raster order, always left to right. Integer arithmetic only.
#pragma once

#include <cstdint>

namespace kesta {

void doDither(int32_t* pixels, int width, int height);

}  // namespace kesta
