// Literal pencil sketch, read straight off its description: gray and inverse column by column,
// the weight table with a double exponential, both blur passes in place with taps in ascending
// order, the dodge in int. Where the blurred value is 255 (the dodge's divisor is 0) the result
// is opaque black.
#pragma once

#include <cstdint>

namespace kesta::ref {

// The 121 normalised weights, tap k at k + 60, and the sum they were divided by.
void sketchWeights(float weights[121], float* sum);

// Reads `pixels`, leaves the blurred inverse gray values there, writes the result into `sketch`.
void convertSketch(int32_t* sketch, int32_t* pixels, int width, int height);

}  // namespace kesta::ref
