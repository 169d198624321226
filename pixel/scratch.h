// Working memory of one call: one heap block, sized in 64 bits, carved into aligned parts.
//
// Every filter and frame that needs more than a few words takes it from here, up front, so a
// failed allocation is reported before any output is touched. Sizes are added in 64 bits: on a
// 32-bit ABI a request beyond the address space fails instead of wrapping. The block is freed
// with the object; nothing is kept between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kesta {

class Scratch {
 public:
  // Parts start on 64-byte lines: whole cache lines, and aligned for every vector width.
  static constexpr size_t kAlign = 64;

  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { std::free(block_); }

  // One block of `bytes` (the sum of bytesFor of its parts). False when it cannot be had.
  // Allocate once per object.
  bool allocate(uint64_t bytes) {
    if (block_ != nullptr || bytes > static_cast<uint64_t>(SIZE_MAX) - kAlign) return false;
    // malloc(0) may return null; kAlign extra bytes keep "null" meaning "failed" and pay for
    // aligning the first part.
    block_ = std::malloc(static_cast<size_t>(bytes) + kAlign);
    if (block_ == nullptr) return false;
    const uintptr_t at = reinterpret_cast<uintptr_t>(block_);
    next_ = static_cast<unsigned char*>(block_) + ((kAlign - at % kAlign) % kAlign);
    end_ = next_ + static_cast<size_t>(bytes);
    return true;
  }

  // The next n elements of T, from a block sized with bytesFor; null past the block's end.
  template <typename T>
  T* take(size_t n) {
    const uint64_t need = bytesFor<T>(n);
    if (next_ == nullptr || need > static_cast<uint64_t>(end_ - next_)) return nullptr;
    T* p = reinterpret_cast<T*>(next_);
    next_ += static_cast<size_t>(need);
    return p;
  }

  // Bytes of n elements of T, rounded up to whole lines; in 64 bits, so it cannot wrap.
  template <typename T>
  static constexpr uint64_t bytesFor(size_t n) {
    return (static_cast<uint64_t>(n) * sizeof(T) + (kAlign - 1)) & ~uint64_t{kAlign - 1};
  }

 private:
  void* block_ = nullptr;
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
};

}  // namespace kesta
