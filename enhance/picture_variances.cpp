// The image enhancement's whole-picture variances GV[c] = q[c] / n, where q[c] is the literal
// sequential sum s_i = fl(s_{i−1} + t_i), s_0 = 0, over the pixels in picture order, with
// t_i = fl(fl(v_i − m[c])²). The chain of additions cannot be reordered; it can be stepped.
//
// Why stepping a chunk by its histogram is exact
// ----------------------------------------------
// Every t ≥ 0, so s never decreases. Let s be normal in the binade [2^e, 2^(e+1)), so s is a
// multiple of u = 2^(e−52), and let R(t) be t rounded to the nearest multiple of u. If t/u is
// not half-way between two integers (no tie) and s + R(t) < 2^(e+1), then fl(s + t) = s + R(t):
//   - if x = s + t < 2^(e+1), the doubles around x are the multiples of u in [2^e, 2^(e+1)],
//     so fl(x) is the multiple of u nearest x, which is s + R(t) (s is one, and no tie);
//   - x ≥ 2^(e+1) cannot happen: then t ≥ 2^(e+1) − s, itself a multiple of u, so
//     R(t) ≥ 2^(e+1) − s, against s + R(t) < 2^(e+1).
// In a chunk of pixels whose channel histogram is H[v], each step adds R(t(v)) = k_v·u for the
// pixel's v. With K = Σ H[v]·k_v (integers, exact in uint64), if no value present in the chunk
// has a tie at u and M + K < 2^53, M = s/u the significand of s, then every partial sum is
// s + u·(a partial sum of K) ≤ s + u·K < 2^(e+1), each step is exact as above by induction, and
// the chunk ends at s + u·K whatever the order of its pixels: the same bits as the literal loop.
// The end is formed from the bits (significand M + K, exponent e), with no rounding at all.
// Wherever that is not certain (s is 0 or subnormal, a present value ties, K would leave the
// binade or overflow, or the test hook says so), the chunk runs literally from s, pixel after
// pixel. One exception keeps constant runs cheap: from s = 0, a chunk whose present values all
// have t = 0 leaves s at 0 (fl(0 + 0) = 0).
//
// The histograms of all chunks are integer counts, made in bands on several threads (any order
// gives the same counts); the means come from them exactly (integer sums, as before); the walk
// over the chunks in order runs on the caller's thread, a few hundred integer operations per
// chunk and channel instead of a chain of 16,384 dependent additions.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "enhance/enhance_bands.h"
#include "enhance/enhance_drivers.h"
#include "pixel/bands.h"
#include "pixel/pixel.h"
#include "pixel/scratch.h"

namespace kesta {
namespace enhance {
namespace {

// Test hooks only; every call reads them, none writes them.
std::atomic<size_t> forcedChunk{0};
std::atomic<int> forcedSteps{0};

// Bins of one chunk: 256 per channel, red, green, blue.
constexpr size_t kBins = 3 * 256;

// The largest k_v the walk adds without a check: with at most 2^15 pixels in a chunk,
// Σ H[v]·k_v < 2^15 · 2^48 = 2^63 cannot wrap. Larger values (only while s < 2^20 or so) and
// ties mark the value instead, and a chunk where a marked value is present runs literally.
constexpr uint64_t kLargestStep = uint64_t{1} << 48;
constexpr size_t kMaxChunk = size_t{1} << 15;
static_assert(kMaxChunk * kLargestStep <= uint64_t{1} << 63, "");
static_assert(kVarianceChunk <= kMaxChunk, "");

uint64_t bitsOf(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

double fromBits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The literal sum of one channel over src[begin, end), from s: the operations of the
// PictureSquares rows, one pixel after the other.
double literalSteps(const int32_t* src, size_t begin, size_t end, unsigned shift, double mean,
                    double s) {
  for (size_t k = begin; k < end; ++k) {
    const double d = static_cast<double>((src[k] >> shift) & 255) - mean;
    s += d * d;
  }
  return s;
}

// Per channel: the 256 terms t(v), and their steps in units of u for the binade of s last seen.
struct Steps {
  double t[256];
  uint64_t k[256];      // R(t(v))/u, 0 where marked
  uint16_t mark[256];   // 0xFFFF where t(v) ties at u or k_v ≥ kLargestStep, else 0
  uint64_t exponent;    // biased exponent of the binade the steps are for; 0: none yet
};

// Steps for the binade whose biased exponent is `be` (1..2046): u = 2^(be − 1075).
void stepsFor(Steps& st, uint64_t be) {
  st.exponent = be;
  for (int v = 0; v < 256; ++v) {
    const uint64_t b = bitsOf(st.t[v]);  // t ≥ 0: no sign bit
    const uint64_t bt = b >> 52;
    const uint64_t frac = b & ((uint64_t{1} << 52) - 1);
    // t = T·2^(max(bt, 1) − 1075): subnormal t have no implicit bit.
    const uint64_t T = bt == 0 ? frac : frac | (uint64_t{1} << 52);
    const int64_t shift = static_cast<int64_t>(bt == 0 ? 1 : bt) - static_cast<int64_t>(be);
    uint64_t k = 0;
    bool marked = false;
    if (shift >= 0) {
      // t/u = T·2^shift, an integer: no tie. Compared before shifting, which could wrap.
      if (shift >= 48 || T >= (kLargestStep >> shift)) {
        marked = true;
      } else {
        k = T << shift;
      }
    } else {
      const int64_t r = -shift;  // t/u = T / 2^r
      if (r >= 64) {
        k = 0;  // T < 2^53 < 2^(r−1): below half a unit, no tie
      } else {
        const uint64_t rem = T & ((uint64_t{1} << r) - 1);
        const uint64_t half = uint64_t{1} << (r - 1);
        k = T >> r;
        if (rem == half) {
          marked = true;  // a tie: round-half-even would depend on s's last bit
        } else if (rem > half) {
          ++k;
        }
        if (k >= kLargestStep) marked = true;
      }
    }
    st.k[v] = marked ? 0 : k;
    st.mark[v] = marked ? 0xFFFF : 0;
  }
}

// One chunk of one channel: its histogram h, s before it. True with s after it where the
// histogram decides it exactly; false where the chunk must run literally.
bool stepChunk(Steps& st, const uint16_t* h, double& s, bool refuse) {
  if (refuse) return false;
  const uint64_t b = bitsOf(s);
  const uint64_t be = b >> 52;
  if (be == 0) {
    // s is 0 or subnormal. From 0, values of t = 0 alone keep it at 0; anything else runs
    // literally.
    if (b != 0) return false;
    for (int v = 0; v < 256; ++v) {
      if (h[v] != 0 && st.t[v] != 0.0) return false;
    }
    return true;
  }
  if (be != st.exponent) stepsFor(st, be);
  uint64_t sum = 0;
  uint32_t marked = 0;
  for (int v = 0; v < 256; ++v) {
    sum += static_cast<uint64_t>(h[v]) * st.k[v];
    marked |= static_cast<uint32_t>(h[v] & st.mark[v]);
  }
  const uint64_t m = (b & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  if (marked != 0 || sum >= (uint64_t{1} << 53) - m) return false;
  // Same binade: exponent be, significand m + sum.
  s = fromBits((be << 52) | ((m + sum) & ((uint64_t{1} << 52) - 1)));
  return true;
}

// The histogram method over `total` pixels in chunks of `chunk`. False only when its memory
// cannot be had (nothing is written then).
bool chunkedVariances(const int32_t* src, size_t total, size_t chunk, const BandPlan& plan,
                      double n, double q[3]) {
  const size_t chunks = (total + chunk - 1) / chunk;
  const size_t workers = static_cast<size_t>(plan.threads > 0 ? plan.threads : 1);
  Scratch memory;
  if (!memory.allocate(Scratch::bytesFor<uint16_t>(kBins * chunks) +
                       Scratch::bytesFor<uint64_t>(3 * chunks) +
                       workers * Scratch::bytesFor<uint32_t>(2 * kBins) +
                       3 * Scratch::bytesFor<Steps>(1))) {
    return false;
  }
  uint16_t* const counts = memory.take<uint16_t>(kBins * chunks);
  uint64_t* const sums = memory.take<uint64_t>(3 * chunks);
  uint32_t* tables[kMaxThreads];
  for (size_t w = 0; w < workers; ++w) tables[w] = memory.take<uint32_t>(2 * kBins);
  Steps* steps[3];
  for (auto& st : steps) st = memory.take<Steps>(1);

  auto band = [&](size_t b, int worker) {
    // Two tables, even and odd pixels: neighbours of a photo often share a value, and one
    // table would make each increment wait for the one before.
    uint32_t* const even = tables[worker];
    uint32_t* const odd = even + kBins;
    const size_t last = bandEnd(plan, b, chunks);
    for (size_t c = bandBegin(plan, b); c < last; ++c) {
      for (size_t i = 0; i < 2 * kBins; ++i) even[i] = 0;
      const int32_t* p = src + c * chunk;
      const int32_t* const end = src + (c + 1 < chunks ? (c + 1) * chunk : total);
      for (; p + 2 <= end; p += 2) {
        const int32_t a = p[0];
        const int32_t z = p[1];
        ++even[red(a)];
        ++even[256 + green(a)];
        ++even[512 + blue(a)];
        ++odd[red(z)];
        ++odd[256 + green(z)];
        ++odd[512 + blue(z)];
      }
      if (p < end) {
        ++even[red(*p)];
        ++even[256 + green(*p)];
        ++even[512 + blue(*p)];
      }
      uint16_t* const out = counts + kBins * c;
      uint64_t s[3] = {0, 0, 0};
      for (size_t i = 0; i < kBins; ++i) {
        const uint32_t h = even[i] + odd[i];  // at most kMaxChunk
        out[i] = static_cast<uint16_t>(h);
        s[i / 256] += static_cast<uint64_t>(i % 256) * h;
      }
      for (int ch = 0; ch < 3; ++ch) sums[3 * c + static_cast<size_t>(ch)] = s[ch];
    }
  };
  // One channel's walk, from its mean: the integer sums, exact, divided as the literal code
  // divides them.
  const bool refuse =
      forcedSteps.load(std::memory_order_relaxed) == static_cast<int>(VarianceSteps::kLiteral);
  auto walk = [&](int ch) {
    int64_t sum = 0;
    for (size_t c = 0; c < chunks; ++c) {
      sum += static_cast<int64_t>(sums[3 * c + static_cast<size_t>(ch)]);
    }
    const double mean = static_cast<double>(sum) / n;
    Steps& st = *steps[ch];
    for (int v = 0; v < 256; ++v) {
      const double d = static_cast<double>(v) - mean;
      st.t[v] = d * d;
    }
    st.exponent = 0;
    const unsigned shift = channelShift(ch);
    double s = 0.0;
    for (size_t c = 0; c < chunks; ++c) {
      if (!stepChunk(st, counts + kBins * c + 256 * static_cast<size_t>(ch), s, refuse)) {
        s = literalSteps(src, c * chunk, c + 1 < chunks ? (c + 1) * chunk : total, shift, mean,
                         s);
      }
    }
    q[ch] = s;
  };
  // The histograms in bands, then the three walks, each a chain of its own, on three threads:
  // the walks need every chunk's counts, and one after the other they were the call's longest
  // serial part.
  const PhasePlan phases{plan.threads, 2, {plan.bands, 3}};
  runPhases(phases, [&](int phase, size_t b, int worker) {
    if (phase == 0) {
      band(b, worker);
    } else {
      walk(static_cast<int>(b));
    }
  });
  return true;
}

// The literal way: the integer means, then the row's sequential sums.
void literalVariances(const int32_t* src, size_t total, double n, PictureSquaresFn squares,
                      double q[3]) {
  // Partial sums of integers in double are exact: integer sums give the literal means.
  int64_t sum[3] = {0, 0, 0};
  for (size_t k = 0; k < total; ++k) {
    const int32_t p = src[k];
    sum[0] += red(p);
    sum[1] += green(p);
    sum[2] += blue(p);
  }
  const double mean[3] = {static_cast<double>(sum[0]) / n, static_cast<double>(sum[1]) / n,
                          static_cast<double>(sum[2]) / n};
  squares(src, total, mean, q);
}

}  // namespace

void setVarianceChunkForTesting(size_t pixels) {
  forcedChunk.store(pixels > kMaxChunk ? kMaxChunk : pixels, std::memory_order_relaxed);
}

void setVarianceStepsForTesting(VarianceSteps steps) {
  forcedSteps.store(static_cast<int>(steps), std::memory_order_relaxed);
}

void pictureVariances(const int32_t* src, int width, int height, PictureSquaresFn squares,
                      double gv[3], ThreadRequest request) {
  // The count is the 32-bit product, as the statistics functions form it.
  const int32_t n32 = static_cast<int32_t>(static_cast<uint32_t>(height) *
                                           static_cast<uint32_t>(width));
  const double n = static_cast<double>(n32);
  const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t forced = forcedChunk.load(std::memory_order_relaxed);
  const size_t chunk = forced > 0 ? forced : kVarianceChunk;
  const size_t chunks = total == 0 ? 0 : (total + chunk - 1) / chunk;
  const int mode = forcedSteps.load(std::memory_order_relaxed);
  // Chunks as the bands' rows: the same automatic planning as the enhancement's bands, and
  // KESTA_THREADS=N runs N threads on any picture of more than one band.
  const BandPlan plan = planBands(request, chunks, chunk, kEnhanceMinPixels);
  const bool histograms = chunks > 0 && (plan.bands > 1 || total >= kVarianceOneThreadPixels);
  double q[3];
  if (!histograms || mode == static_cast<int>(VarianceSteps::kNoMemory) ||
      !chunkedVariances(src, total, chunk, plan, n, q)) {
    literalVariances(src, total, n, squares, q);
  }
  for (int c = 0; c < 3; ++c) gv[c] = q[c] / n;
}

}  // namespace enhance
}  // namespace kesta
