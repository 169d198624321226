#include "enhance/image_enhance.h"

#include "enhance/enhance_engine.h"

namespace kesta {

// The whole-picture variances literally once, then sliding integer window sums per channel and
// the certificate of enhance_engine.h: O(1) per pixel in the radius, bit for bit.
bool imageEnhance(const int32_t* src, int32_t* dst, int width, int height, int radius,
                  int maxGain) {
  enhance::Margin margin;
  return enhance::imageEnhanceWith(src, dst, width, height, radius, maxGain, margin);
}

}  // namespace kesta
