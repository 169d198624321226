// The channel functions that the shared library exports under their plain C names. Inside the
// library the filters use the inline forms of pixel.h; these exist for outside callers.
#pragma once

#include <cstdint>

extern "C" {
int32_t min(int32_t a, int32_t b);
int32_t max(int32_t a, int32_t b);
int32_t alpha(int32_t p);
int32_t red(int32_t p);
int32_t green(int32_t p);
int32_t blue(int32_t p);
int32_t ARGB(int32_t a, int32_t r, int32_t g, int32_t b);
}
