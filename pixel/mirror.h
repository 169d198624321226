// A second destination for a filter's result: the array a caller gets back beside the one the
// filter works in. The filter copies each stretch of words the moment it is final, while it is
// still in the cache of the core that wrote it, so no pass over the whole picture follows the
// bands on one thread.
//
// Contract: `to`, when not null, holds as many words as the picture `from` it mirrors and does
// not overlap it; a null `to` copies nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kesta {

struct Mirror {
  int32_t* to;
  const int32_t* from;

  explicit operator bool() const { return to != nullptr; }
  // The n words from `at` (inside the picture `from`) are final: copy them to the same index.
  void copy(const int32_t* at, size_t n) const {
    if (to != nullptr && n > 0) std::memcpy(to + (at - from), at, n * sizeof(int32_t));
  }
  // Words [begin, end) of the picture are final.
  void copyRange(size_t begin, size_t end) const {
    if (end > begin) copy(from + begin, end - begin);
  }
};

// Words a point filter finishes between two copies: 16 KB, so a stretch is still in a 32 KB L1
// data cache when it is copied.
constexpr size_t kMirrorStretch = 4096;

}  // namespace kesta
