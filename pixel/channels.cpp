#include "pixel/channels.h"

#include "pixel/pixel.h"

// On equal arguments both return the first; the values are the same either way.
KESTA_EXPORT int32_t min(int32_t a, int32_t b) { return a <= b ? a : b; }
KESTA_EXPORT int32_t max(int32_t a, int32_t b) { return a >= b ? a : b; }
KESTA_EXPORT int32_t alpha(int32_t p) { return kesta::alpha(p); }
KESTA_EXPORT int32_t red(int32_t p) { return kesta::red(p); }
KESTA_EXPORT int32_t green(int32_t p) { return kesta::green(p); }
KESTA_EXPORT int32_t blue(int32_t p) { return kesta::blue(p); }
KESTA_EXPORT int32_t ARGB(int32_t a, int32_t r, int32_t g, int32_t b) {
  return kesta::ARGB(a, r, g, b);
}
