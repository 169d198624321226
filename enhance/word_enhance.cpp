#include "enhance/word_enhance.h"

#include "enhance/enhance_engine.h"

namespace kesta {

// Sliding integer window sums and the certificate of enhance_engine.h: O(1) per pixel in the
// radius, bit for bit the per-window literal computation.
bool wordEnhance(const int32_t* src, int32_t* dst, int width, int height, int radius,
                 int maxGain) {
  enhance::Margin margin;
  return enhance::wordEnhanceWith(src, dst, width, height, radius, maxGain, margin);
}

}  // namespace kesta
