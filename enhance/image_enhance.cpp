#include "enhance/image_enhance.h"

// PLACEHOLDER: being written; not yet part of any commit.
namespace kesta {
bool imageEnhance(const int32_t*, int32_t*, int, int, int, int) { return false; }
}  // namespace kesta
