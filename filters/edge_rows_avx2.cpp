// The edge row of the strokes on 256-bit AVX2 lanes; built with -mavx2 (no FMA) on x86-64 and
// run only where the processor has AVX2. The arithmetic is the SSE2 row's (filters/edge_rows.cpp)
// on sixteen outputs a step. Everything here has internal linkage and no inline function of a
// shared header is called, so no AVX2 copy of one can stand in for the baseline's at link time.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "filters/edge_rows.h"

#if KESTA_AVX2
namespace kesta {
namespace {

inline __m256i load(const uint16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

void EdgeRow_AVX2(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int32_t* out,
                  size_t n, int32_t flip) {
  size_t k = 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i cap = _mm256_set1_epi16(255);
  const __m256i flipLanes = _mm256_set1_epi16(static_cast<short>(flip));
  for (; k + 16 <= n; k += 16) {
    const __m256i ul = load(up + k), uc = load(up + k + 1), ur = load(up + k + 2);
    const __m256i ml = load(mid + k), mr = load(mid + k + 2);
    const __m256i dl = load(down + k), dc = load(down + k + 1), dr = load(down + k + 2);
    // v = row below - row above, h = left column - right column, weights 1, 2, 1; |h| + |v| is
    // at most 2040 before the cap.
    const __m256i v = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_sub_epi16(dl, ul), _mm256_sub_epi16(dr, ur)),
        _mm256_slli_epi16(_mm256_sub_epi16(dc, uc), 1));
    const __m256i h = _mm256_sub_epi16(
        _mm256_add_epi16(_mm256_add_epi16(ul, dl), _mm256_slli_epi16(ml, 1)),
        _mm256_add_epi16(_mm256_add_epi16(ur, dr), _mm256_slli_epi16(mr, 1)));
    const __m256i absV = _mm256_max_epi16(v, _mm256_sub_epi16(zero, v));
    const __m256i absH = _mm256_max_epi16(h, _mm256_sub_epi16(zero, h));
    // 255 - e is e ^ 255 for e in 0..255. The unpacks work within 128-bit halves: with the
    // quarters of e ordered 0, 2, 1, 3 the low unpack gives outputs 0-7, the high one 8-15.
    const __m256i e = _mm256_permute4x64_epi64(
        _mm256_xor_si256(_mm256_min_epi16(_mm256_add_epi16(absV, absH), cap), flipLanes), 0xD8);
    // Words e * 0x010101: [e | e << 8, e] pairs of 16-bit lanes.
    const __m256i twice = _mm256_or_si256(e, _mm256_slli_epi16(e, 8));
    __m256i* o = reinterpret_cast<__m256i*>(out + k);
    _mm256_storeu_si256(o, _mm256_unpacklo_epi16(twice, e));
    _mm256_storeu_si256(o + 1, _mm256_unpackhi_epi16(twice, e));
  }
  EdgeRow_SSE2(up + k, mid + k, down + k, out + k, n - k, flip);
}

}  // namespace kesta
#endif
