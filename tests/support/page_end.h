// Test buffers whose last element ends a page followed by an inaccessible one, so a kernel that
// reads or writes one element past the end faults even where no sanitizer runs (under qemu).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kesta::test {

template <typename T>
class PageEndBuffer {
 public:
  explicit PageEndBuffer(size_t n) : n_(n) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = n * sizeof(T);
    span_ = (bytes + page - 1) / page * page + page;
    void* base = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<unsigned char*>(base);
    if (mprotect(base_ + span_ - page, page, PROT_NONE) != 0) std::abort();
    data_ = reinterpret_cast<T*>(base_ + span_ - page - bytes);
  }
  // A copy of `v`, its last element ending the page.
  explicit PageEndBuffer(const std::vector<T>& v) : PageEndBuffer(v.size()) { fill(v.data()); }
  ~PageEndBuffer() { munmap(base_, span_); }
  PageEndBuffer(const PageEndBuffer&) = delete;
  PageEndBuffer& operator=(const PageEndBuffer&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return n_; }
  T& operator[](size_t i) { return data_[i]; }
  std::vector<T> vector() const { return std::vector<T>(data_, data_ + n_); }
  void fill(const T* from) {
    if (n_ != 0) std::memcpy(data_, from, n_ * sizeof(T));
  }

 private:
  size_t n_;
  size_t span_ = 0;
  unsigned char* base_ = nullptr;
  T* data_ = nullptr;
};

}  // namespace kesta::test
