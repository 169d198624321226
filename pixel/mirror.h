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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kesta {

// From this many words a picture is larger than the caches that could keep it, so the words a
// filter only writes go past them (streamWords): a plain store first reads every line it
// writes, a third more traffic where the cores already wait on memory.
constexpr size_t kStreamWords = size_t{1} << 20;

inline bool streams(size_t pictureWords) { return pictureWords >= kStreamWords; }

// to[i] = from[i] for i < n. With `stream`, on x86 the stores bypass the caches; they are
// weakly ordered, so they are fenced (fenceStreams) before anything publishes them to another
// thread. Elsewhere, and without `stream`, a plain copy (ARM cores stream a run of whole-line
// writes by themselves).
inline void streamWords(int32_t* to, const int32_t* from, size_t n, bool stream) {
#if defined(__SSE2__)
  if (stream) {
    for (; n > 0 && (reinterpret_cast<uintptr_t>(to) & 15) != 0; --n) *to++ = *from++;
    for (; n >= 4; n -= 4, to += 4, from += 4) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(to),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    }
    for (; n > 0; --n) *to++ = *from++;
    return;
  }
#else
  (void)stream;
#endif
  if (n > 0) std::memcpy(to, from, n * sizeof(int32_t));
}

// Orders this thread's streamed stores before its later ones and before the lock or atomic
// that publishes them: the band runner fences after every band, the frames before they hand
// the arrays back. A thread always reads its own stores, so a caller that runs a filter and
// reads the result on the same thread needs none. One fence per band, not per copy: a fence
// waits for every write-combining buffer, and one per 16 KB copy cost gray 0.3 ms a call.
inline void fenceStreams() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

struct Mirror {
  int32_t* to;
  const int32_t* from;
  bool stream = false;  // streams(the picture's words)

  explicit operator bool() const { return to != nullptr; }
  // The n words from `at` (inside the picture `from`) are final: copy them to the same index.
  void copy(const int32_t* at, size_t n) const {
    if (to != nullptr) streamWords(to + (at - from), at, n, stream);
  }
  // Word `at` of the picture and the n - 1 after it are `words`, made elsewhere.
  void put(size_t at, const int32_t* words, size_t n) const {
    if (to != nullptr) streamWords(to + at, words, n, stream);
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
