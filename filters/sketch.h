// Pencil sketch: gray picture, colour-dodged with its inverse blurred by a 121-tap Gaussian
// (sigma 20) in single precision.
//
// Contract: reads `pixels` (width*height words) and leaves there the blurred inverse gray
// values (0..255, plain ints); `sketch` (width*height, entry content ignored) receives the opaque
// result ARGB(255, t, t, t). Both blur passes run in place in ascending order within each row and
// each column; that order defines the values. Where the blurred value is 255 the dodge would
// divide by zero; the result there is opaque black, as every other blurred value gives for the
// gray value 0 that alone reaches 255. The buffers must not overlap. The widest vector path of
// the processor is chosen at run time; all paths give the same bits.
#pragma once

#include <cstdint>

namespace kesta {

// Returns false only when working memory could not be had: one allocation of fixed size (a
// window of 376 positions of up to 32 lanes, under 64 KB in all), whatever the picture's size.
// Width or height 0 (or less) touches nothing and returns true.
// `mirror`, when not null, receives a copy of every word of `sketch` as the dodge writes it
// (pixel/mirror.h): width*height words that overlap neither buffer.
bool convertSketch(int32_t* sketch, int32_t* pixels, int width, int height);
// The same, with a copy of every word of `sketch` written into `mirror` as the dodge writes it
// (pixel/mirror.h): width*height words that overlap neither buffer.
bool convertSketchMirrored(int32_t* sketch, int32_t* pixels, int width, int height,
                           int32_t* mirror);
bool convertSketchMirrored(int32_t* sketch, int32_t* pixels, int width, int height,
                           int32_t* mirror);

}  // namespace kesta
