#include "filters/sketch.h"

// PLACEHOLDER: being written; not yet part of any commit.
namespace kesta {
bool convertSketch(int32_t*, int32_t*, int, int) { return false; }
}  // namespace kesta
