// Working memory of one call: one heap block, sized in 64 bits, carved into aligned parts.
//
// Every filter and frame that needs more than a few words takes it from here, up front, so a
// failed allocation is reported before any output is touched. Sizes are added in 64 bits: on a
// 32-bit ABI a request beyond the address space fails instead of wrapping. The block is freed
// with the object; nothing is kept between calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kesta {

namespace scratch_detail {
// The test hook's state (pixel/scratch.cpp): 0 when unset, the one read on every allocation.
extern std::atomic<uint64_t> refusedAllocation;
// With the hook set: counts the allocation and says whether it is the one to refuse.
bool refuseThisAllocation();
}  // namespace scratch_detail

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
    if (scratch_detail::refusedAllocation.load(std::memory_order_relaxed) != 0 &&
        scratch_detail::refuseThisAllocation()) {
      return false;
    }
    // malloc(0) may return null; kAlign extra bytes keep "null" meaning "failed" and pay for
    // aligning the first part.
    block_ = std::malloc(static_cast<size_t>(bytes) + kAlign);
    if (block_ == nullptr) return false;
    const uintptr_t at = reinterpret_cast<uintptr_t>(block_);
    begin_ = static_cast<unsigned char*>(block_) + ((kAlign - at % kAlign) % kAlign);
    next_ = begin_;
    end_ = next_ + static_cast<size_t>(bytes);
    return true;
  }

  bool allocated() const { return block_ != nullptr; }
  // Bytes not yet taken.
  uint64_t left() const { return static_cast<uint64_t>(end_ - next_); }

  // Carves the block again from its first part: one thread's block serves each band it runs.
  void rewind() { next_ = begin_; }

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
  unsigned char* begin_ = nullptr;
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
};

// Test hooks, process-wide; 0 restores the default. From this call on, the n-th allocation of
// any Scratch (1: the next one) fails as if the heap were exhausted; the others succeed.
void setFailedAllocationForTesting(uint64_t n);
// Allocations asked for since the last setFailedAllocationForTesting(n) with n > 0, the refused
// one included: below n, the refusal was never reached.
uint64_t allocationsForTesting();

}  // namespace kesta
