#include "pixel/scratch.h"

namespace kesta {
namespace scratch_detail {

std::atomic<uint64_t> refusedAllocation{0};

namespace {
// Allocations since the hook was set; only counted while it is.
std::atomic<uint64_t> allocations{0};
}  // namespace

bool refuseThisAllocation() {
  const uint64_t n = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
  return n == refusedAllocation.load(std::memory_order_relaxed);
}

}  // namespace scratch_detail

void setFailedAllocationForTesting(uint64_t n) {
  scratch_detail::allocations.store(0, std::memory_order_relaxed);
  scratch_detail::refusedAllocation.store(n, std::memory_order_relaxed);
}

uint64_t allocationsForTesting() {
  return scratch_detail::allocations.load(std::memory_order_relaxed);
}

}  // namespace kesta
