// The certificate, the capped rows, the column sums and their prefix sums on 256-bit AVX2
// vectors, four windows in one vector of doubles. Built with -mavx2 (no FMA: nothing may fuse)
// on x86-64 and run only where the processor has AVX2; a portable build leaves them out with the
// other hand-written paths.
#include "enhance/enhance_lanes.h"

#if !KESTA_PORTABLE_VECTORS
#include <immintrin.h>

namespace kesta::enhance {
namespace {

using simd::f64x4;
using simd::i64x4;
using simd::u32x8;

// vminpd and vmaxpd are the plain row's selects: vminpd(a, b) = a < b ? a : b.
struct Avx2Lanes {
  using D = f64x4;
  using Mask = i64x4;
  static constexpr bool kBlocked = true;
  static constexpr bool kMeanTable = true;
  static constexpr bool kPlainTails = false;  // the plain rows' inline copies are the baseline's

  static D splat(double v) { return D{v, v, v, v}; }
  static D loadD(const double* p) { return load<D>(p); }
  static void storeD(double* p, D v) { store(p, v); }
  static D fromInts(i32x4 v) { return bitCast<D>(_mm256_cvtepi32_pd(bitCast<__m128i>(v))); }
  static i32x4 truncate(D v) { return bitCast<i32x4>(_mm256_cvttpd_epi32(bitCast<__m256d>(v))); }
  static D min(D a, D b) { return bitCast<D>(_mm256_min_pd(bitCast<__m256d>(a), bitCast<__m256d>(b))); }
  static D max(D a, D b) { return bitCast<D>(_mm256_max_pd(bitCast<__m256d>(a), bitCast<__m256d>(b))); }
  static Mask eq(D a, D b) { return a == b; }
  static Mask lt(D a, D b) { return a < b; }
  static D select(Mask m, D a, D b) { return m ? a : b; }
  static bool none(Mask m) { return _mm256_testz_si256(bitCast<__m256i>(m), bitCast<__m256i>(m)) != 0; }
  static i32x4 narrow(Mask m) {
    const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return bitCast<i32x4>(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bitCast<__m256i>(m), even)));
  }
  static D reciprocalRoot(D a) {
    const __m128 af = _mm256_cvtpd_ps(bitCast<__m256d>(a));
    return bitCast<D>(_mm256_cvtps_pd(_mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(af))));
  }
  // Eight at a time: one root and one division of eight floats.
  static void reciprocalRoots(const double* a, size_t n, double* out) {
    size_t u = 0;
    const __m256 one = _mm256_set1_ps(1.0f);
    for (; u + 8 <= n; u += 8) {
      const __m128 low = _mm256_cvtpd_ps(_mm256_load_pd(a + u));
      const __m128 high = _mm256_cvtpd_ps(_mm256_load_pd(a + u + 4));
      const __m256 r = _mm256_div_ps(one, _mm256_sqrt_ps(_mm256_set_m128(high, low)));
      _mm256_store_pd(out + u, _mm256_cvtps_pd(_mm256_castps256_ps128(r)));
      _mm256_store_pd(out + u + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(r, 1)));
    }
    if (u < n) storeD(out + u, reciprocalRoot(loadD(a + u)));
  }
  // A masked store: the text's rows need not read the canvas, whose cold rows the blend of the
  // other lane sets waits for.
  static void storeWhere(int32_t* p, i32x4 mask, i32x4 v) {
    _mm_maskstore_epi32(p, bitCast<__m128i>(mask), bitCast<__m128i>(v));
  }
  static void tableEntries(const double* table, i32x4 sums, D* m, D* t) {
    const __m128d p0 = _mm_load_pd(table + 2 * static_cast<size_t>(static_cast<uint32_t>(sums[0])));
    const __m128d p1 = _mm_load_pd(table + 2 * static_cast<size_t>(static_cast<uint32_t>(sums[1])));
    const __m128d p2 = _mm_load_pd(table + 2 * static_cast<size_t>(static_cast<uint32_t>(sums[2])));
    const __m128d p3 = _mm_load_pd(table + 2 * static_cast<size_t>(static_cast<uint32_t>(sums[3])));
    const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(p0), p2, 1);
    const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(p1), p3, 1);
    *m = bitCast<D>(_mm256_unpacklo_pd(a, b));
    *t = bitCast<D>(_mm256_unpackhi_pd(a, b));
  }
};

// Eight columns at a time; a² − b² as two 32-bit multiplies, exact modulo 2³².
template <bool kSquares>
void slideDown(const int32_t* __restrict in, const int32_t* __restrict out, size_t width,
               unsigned shift, uint32_t* __restrict col, uint32_t* __restrict col2) {
  size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const u32x8 a = (load<u32x8>(in + x) >> shift) & 0xFFu;
    const u32x8 b = (load<u32x8>(out + x) >> shift) & 0xFFu;
    store(col + x, load<u32x8>(col + x) + (a - b));
    if (kSquares) store(col2 + x, load<u32x8>(col2 + x) + (a * a - b * b));
  }
  if (x < width) {
    SlideDownRow_C(in + x, out + x, width - x, shift, kSquares ? Squares::kKeep : Squares::kSkip,
                   col + x, col2 + x);
  }
}

}  // namespace

// Eight lanes at a time: two shifts within each 128-bit half make its running sums, the low
// half's total is added to the high half, and the carry (the last lane, broadcast) adds the sum
// of everything before.
void PrefixSumsRow_AVX2(const uint32_t* col, size_t n, uint32_t* prefix) {
  prefix[0] = 0;
  size_t j = 0;
  __m256i carry = _mm256_setzero_si256();
  const __m256i last = _mm256_set1_epi32(7);
  for (; j + 8 <= n; j += 8) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + j));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    const __m256i lowTotal = _mm256_shuffle_epi32(v, 0xFF);
    v = _mm256_add_epi32(v, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
    v = _mm256_add_epi32(v, carry);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(prefix + j + 1), v);
    carry = _mm256_permutevar8x32_epi32(v, last);
  }
  if (j < n) {
    // The tail from the sum of everything before col[j].
    uint32_t acc = prefix[j];
    for (; j < n; ++j) {
      acc += col[j];
      prefix[j + 1] = acc;
    }
  }
}

int32_t CertifyRow_AVX2(Statistic stat, const RowSums& sums, const int32_t* line,
                        unsigned shift, size_t count, const RowConstants& k, int32_t* lo,
                        int32_t* hi, int32_t* target) {
  return certifyAny<Avx2Lanes>(stat, sums, line, shift, count, k, lo, hi, target);
}

void CappedRow_AVX2(Statistic stat, const RowSums& sums, const int32_t* line, unsigned shift,
                    size_t count, double n, double maxGain, int32_t* out) {
  cappedAny<Avx2Lanes>(stat, sums, line, shift, count, n, maxGain, out);
}

void SlideDownRow_AVX2(const int32_t* in, const int32_t* out, size_t width, unsigned shift,
                       Squares squares, uint32_t* col, uint32_t* col2) {
  if (squares == Squares::kKeep) {
    slideDown<true>(in, out, width, shift, col, col2);
  } else {
    slideDown<false>(in, out, width, shift, col, col2);
  }
}

}  // namespace kesta::enhance
#endif
