// Row inputs that reach every branch of the gray and relief rows, shared by the generic row test
// and the family tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/pictures.h"

namespace kesta::test {

// Random colours, equal-channel grays (all on multiples of 100), colours on multiples of 100
// with unequal channels, and runs that repeat. Seeds 4..7 modulo 8 make the multiples rare (one
// pixel in 32, as in a photo), so that groups of 16 or 32 with none or one of them occur.
inline std::vector<int32_t> rowWords(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  auto byte = [&]() { return static_cast<uint32_t>(rng() & 0xFF); };
  std::vector<int32_t> p(n);
  const uint32_t mode = seed % 4;
  const uint32_t picks = seed % 8 < 4 ? 8 : 64;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = byte();
    uint32_t r = byte();
    uint32_t g = byte();
    uint32_t b = byte();
    const uint32_t pick = byte() % picks;
    if (mode == 1 || pick == 0) g = b = r;  // equal channels
    if (pick == 1) {
      // 30r + 59g + 11b a multiple of 100 (300i + 5900j + 1100k), channels mostly unequal.
      r = 10 * (byte() % 26);
      g = 100 * (byte() % 3);
      b = 100 * (byte() % 3);
    }
    if (mode == 2 && i > 0 && pick < 6) {
      p[i] = p[i - 1];
      continue;
    }
    p[i] = word(a, r, g, b);
  }
  return p;
}

// Reference words for the relief rows: mostly the current word with a few channels changed, so
// that equal differences, flat runs and every clamp occur.
inline std::vector<int32_t> relatedWords(const std::vector<int32_t>& cur, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> ref(cur.size());
  for (size_t i = 0; i < cur.size(); ++i) {
    const uint32_t pick = rng() % 6;
    const uint32_t c = static_cast<uint32_t>(cur[i]);
    if (pick == 0) {
      ref[i] = cur[i];  // terms (128, 128, 128)
    } else if (pick == 1) {
      const uint32_t d = rng() % 256;  // the same difference in all three channels, if it fits
      uint32_t r = c;
      bool fits = true;
      for (int sh = 0; sh < 24; sh += 8) fits = fits && ((c >> sh) & 255) >= d;
      if (fits) r = c - d * 0x010101u;
      ref[i] = static_cast<int32_t>(r);
    } else if (pick == 2) {
      ref[i] = static_cast<int32_t>(c ^ 0x00FFFFFFu);  // strong edges, both clamps
    } else {
      ref[i] = static_cast<int32_t>(rng());
    }
  }
  return ref;
}

}  // namespace kesta::test
