#include "raster/dots_rows.h"

namespace kesta {

// Not inlined into the vector rows: Clang specialises an inlined tail loop with so many
// pointers that the vector loop beside it doubles in length.
__attribute__((noinline)) void DotsRow_C(const int32_t* pixels, size_t n, int8_t* dots) {
  // Bit 7 of the word is the top bit of its lowest byte: set exactly when that byte > 127.
  for (size_t x = 0; x < n; ++x) dots[x] = static_cast<int8_t>((pixels[x] >> 7) & 1);
}

#if KESTA_SSE2
// Sixteen words a time: each word shifted left by 24 is negative exactly when its lowest byte
// is above 127, and two signed saturating packs keep the sign (-128 or 0..127 per byte). The
// last n % 16 words take the plain row.
void DotsRow_SSE2(const int32_t* pixels, size_t n, int8_t* dots) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  const size_t blocks = n / 16;
  const int32_t* in = pixels;
  int8_t* out = dots;
  for (size_t b = 0; b < blocks; ++b, in += 16, out += 16) {
    __m128i w[4];
    for (int k = 0; k < 4; ++k) {
      w[k] = _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * k)), 24);
    }
    const __m128i signs = _mm_packs_epi16(_mm_packs_epi32(w[0], w[1]), _mm_packs_epi32(w[2], w[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_and_si128(_mm_cmplt_epi8(signs, zero), one));
  }
  DotsRow_C(pixels + blocks * 16, n % 16, dots + blocks * 16);
}
#endif

#if KESTA_NEON
// Sixteen words a time: vld4 splits them into byte planes (little-endian: the lowest byte
// first), and the lowest bytes shifted down by 7 are the dots. The last n % 16 words take the
// plain row.
void DotsRow_NEON(const int32_t* pixels, size_t n, int8_t* dots) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                "byte planes assume little-endian words");
  const uint8_t* in = reinterpret_cast<const uint8_t*>(pixels);
  uint8_t* out = reinterpret_cast<uint8_t*>(dots);
  const size_t blocks = n / 16;
  for (size_t b = 0; b < blocks; ++b, in += 64, out += 16) {
    vst1q_u8(out, vshrq_n_u8(vld4q_u8(in).val[0], 7));
  }
  DotsRow_C(pixels + blocks * 16, n % 16, dots + blocks * 16);
}
#endif

}  // namespace kesta
