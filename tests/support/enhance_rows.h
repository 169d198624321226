// Seeded cases of the enhancement's row families, shared by the generic row test (every width
// 1..70) and the enhancement's own tests (rows longer than a block): each check runs `row` and
// `plain` on the same case, inputs ending a page and outputs pre-filled with garbage, and
// asserts the same outputs.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "enhance/enhance_rows.h"
#include "enhance/window_sums.h"
#include "tests/support/page_end.h"
#include "tests/support/pictures.h"

namespace kesta::test {

inline void checkSlideDownRow(enhance::SlideDownRowFn row, enhance::SlideDownRowFn plain,
                              size_t n, uint32_t seed) {
  std::mt19937 rng(seed * 53 + static_cast<uint32_t>(n));
  std::vector<int32_t> in(n);
  std::vector<int32_t> out(n);
  std::vector<uint32_t> col(n);
  std::vector<uint32_t> col2(n);
  for (size_t x = 0; x < n; ++x) {
    in[x] = static_cast<int32_t>(rng());
    out[x] = static_cast<int32_t>(rng());
    col[x] = rng();  // wrap-around included
    col2[x] = rng();
  }
  const unsigned shift = enhance::channelShift(static_cast<int>(seed % 3));
  for (enhance::Squares squares : {enhance::Squares::kKeep, enhance::Squares::kSkip}) {
    auto want = col;
    auto want2 = col2;
    plain(in.data(), out.data(), n, shift, squares, want.data(), want2.data());
    PageEndBuffer<int32_t> i(in), o(out);
    PageEndBuffer<uint32_t> c(col), c2(col2);
    row(i.data(), o.data(), n, shift, squares, c.data(), c2.data());
    ASSERT_EQ(c.vector(), want);
    // Without squares col2 is left alone.
    ASSERT_EQ(c2.vector(), squares == enhance::Squares::kKeep ? want2 : col2);
  }
}

inline void checkPrefixSumsRow(enhance::PrefixSumsRowFn row, enhance::PrefixSumsRowFn plain,
                               size_t n, uint32_t seed) {
  std::mt19937 rng(seed * 59 + static_cast<uint32_t>(n));
  std::vector<uint32_t> col(n);
  for (auto& v : col) v = rng();
  std::vector<uint32_t> want(n + 1, 0xDEADBEEFu);
  plain(col.data(), n, want.data());
  PageEndBuffer<uint32_t> in(col);
  PageEndBuffer<uint32_t> prefix(std::vector<uint32_t>(n + 1, 0x5A5A5A5Au));
  row(in.data(), n, prefix.data());
  ASSERT_EQ(prefix.vector(), want);
}

inline void checkPictureSquares(enhance::PictureSquaresFn row, enhance::PictureSquaresFn plain,
                                size_t n, uint32_t seed) {
  std::mt19937 rng(seed * 61 + static_cast<uint32_t>(n));
  std::vector<int32_t> src(n);
  for (auto& p : src) p = static_cast<int32_t>(rng());
  const double mean[3] = {127.25 + static_cast<double>(seed), 99.5, 200.0 / 3.0};
  double want[3];
  plain(src.data(), n, mean, want);
  PageEndBuffer<int32_t> in(src);
  double q[3] = {-1.0, -1.0, -1.0};
  row(in.data(), n, mean, q);
  for (int c = 0; c < 3; ++c) ASSERT_EQ(q[c], want[c]) << "channel " << c;
}

// One row of n windows: column sums in a style that makes flat and black windows (by seed),
// their prefix sums, exact double sums and T1, and the centre words.
struct EnhanceRowCase {
  enhance::Statistic stat;
  enhance::SumForm form;
  unsigned shift;
  size_t side;
  double n;
  std::vector<uint32_t> prefix, prefix2;
  std::vector<double> s, s2, t1;
  std::vector<int32_t> line;
  enhance::RowConstants k;
  std::vector<double> table;  // the text's mean table, in half the prefix cases

  EnhanceRowCase(size_t count, uint32_t seed) {
    std::mt19937 rng(seed * 67 + static_cast<uint32_t>(count));
    const bool text = seed % 2 == 0;
    stat = text ? enhance::Statistic::kText : enhance::Statistic::kImage;
    const enhance::SumForm forms[] = {enhance::SumForm::kPrefix, enhance::SumForm::kExact,
                                      enhance::SumForm::kSpread};
    form = forms[(seed / 2 + count) % 3];
    shift = text ? 0u : enhance::channelShift(static_cast<int>(rng() % 3));
    side = 2 * (1 + rng() % 3) + 1;
    n = static_cast<double>(side * side);
    const uint32_t style = (seed + static_cast<uint32_t>(count)) % 5;
    std::vector<uint32_t> col(count + side);
    std::vector<uint32_t> col2(count + side);
    for (size_t j = 0; j < col.size(); ++j) {
      for (size_t r = 0; r < side; ++r) {
        const uint32_t v = style == 0   ? rng() % 256
                           : style == 1 ? 0u
                           : style == 2 ? 77u
                           : style == 3 ? 76u + rng() % 2
                                        : ((rng() % 3 == 0) ? 255u : 0u);
        col[j] += v;
        col2[j] += v * v;
      }
    }
    prefix.resize(col.size() + 1);
    prefix2.resize(col.size() + 1);
    enhance::PrefixSumsRow_C(col.data(), col.size(), prefix.data());
    enhance::PrefixSumsRow_C(col2.data(), col2.size(), prefix2.data());
    for (size_t i = 0; i < count; ++i) {
      s.push_back(static_cast<double>(prefix[i + side] - prefix[i]));
      s2.push_back(static_cast<double>(prefix2[i + side] - prefix2[i]));
      t1.push_back(enhance::spreadT1(s[i], s2[i], n, 1.0 / n, true));
      int32_t p = static_cast<int32_t>(rng());
      // The centre lies in its window: a black text window has a black centre.
      if (text && s[i] == 0.0) p = static_cast<int32_t>(static_cast<uint32_t>(p) & ~0xFFu);
      line.push_back(p);
    }
    k.n = n;
    k.invN = 1.0 / n;
    // A widened margin every third case, so that the ends often differ.
    const double eta = enhance::gainMargin(n) * (seed % 3 == 0 ? 0x1p40 : 1.0);
    const double scale = text ? 150.0 * n : 37.5 * std::sqrt(n);
    k.cLow = scale * (1.0 - eta);
    k.cHigh = scale * (1.0 + eta);
    // The usual caps, and both sides of 2²² where the capped plain row changes its clamp.
    const int gains[] = {-1, 0, 1, 2, 4, 10, 1000, -4194304, -4194305, INT_MIN, 4194305};
    k.maxGain = static_cast<double>(gains[(seed + 3 * count) % 11]);
    if (text && form == enhance::SumForm::kPrefix && seed % 4 < 2) {
      for (size_t sum = 0; sum <= 255 * static_cast<size_t>(n); ++sum) {
        const enhance::Moments m = enhance::textMoments(static_cast<double>(sum), 0.0, n);
        table.push_back(m.mean);
        table.push_back(m.spread);
      }
    }
    k.meanTable = table.empty() ? nullptr : table.data();
  }
};

// The arrays of a case's form, each ending a page.
struct EnhanceRowBuffers {
  PageEndBuffer<uint32_t> prefix, prefix2;
  PageEndBuffer<double> s, s2, t1;
  PageEndBuffer<int32_t> line;
  enhance::RowSums sums;
  explicit EnhanceRowBuffers(const EnhanceRowCase& c)
      : prefix(c.prefix), prefix2(c.prefix2), s(c.s), s2(c.s2), t1(c.t1), line(c.line) {
    sums.form = c.form;
    if (c.form == enhance::SumForm::kPrefix) {
      sums.prefix = prefix.data();
      sums.prefix2 = prefix2.data();
      sums.side = c.side;
    } else {
      sums.s = s.data();
      sums.s2 = s2.data();
      if (c.form == enhance::SumForm::kSpread) sums.t1 = t1.data();
    }
  }
};

inline void checkCertifyRow(enhance::CertifyRowFn row, enhance::CertifyRowFn plain, size_t n,
                            uint32_t seed) {
  const EnhanceRowCase c(n, seed);
  const bool text = c.stat == enhance::Statistic::kText;
  const std::vector<int32_t> canvas = garbage(n, seed + 11);
  std::vector<int32_t> lo(n, -7), hi(n, -7);
  auto target = canvas;
  EnhanceRowBuffers plainIn(c);
  const int32_t pending = plain(c.stat, plainIn.sums, plainIn.line.data(), c.shift, n, c.k,
                                lo.data(), hi.data(), target.data());
  EnhanceRowBuffers in(c);
  PageEndBuffer<int32_t> rowLo(std::vector<int32_t>(n, 9)), rowHi(std::vector<int32_t>(n, 9));
  PageEndBuffer<int32_t> rowTarget(canvas);
  const int32_t rowPending = row(c.stat, in.sums, in.line.data(), c.shift, n, c.k, rowLo.data(),
                                 rowHi.data(), text ? rowTarget.data() : nullptr);
  ASSERT_EQ(rowPending != 0, pending != 0);
  // The image leaves the target alone.
  ASSERT_EQ(rowTarget.vector(), text ? target : canvas);
  for (size_t i = 0; i < n; ++i) {
    // A black text window is "not written" in every row; the plain row marks it -1.
    if (text && lo[i] == -1) {
      ASSERT_EQ(rowLo[i], rowHi[i]) << i;
      continue;
    }
    ASSERT_EQ(rowLo[i], lo[i]) << i;
    ASSERT_EQ(rowHi[i], hi[i]) << i;
  }
}

inline void checkCappedRow(enhance::CappedRowFn row, enhance::CappedRowFn plain, size_t n,
                           uint32_t seed) {
  const EnhanceRowCase c(n, seed);
  const std::vector<int32_t> canvas = garbage(n, seed + 13);
  auto want = canvas;
  EnhanceRowBuffers plainIn(c);
  plain(c.stat, plainIn.sums, plainIn.line.data(), c.shift, n, c.n, c.k.maxGain, want.data());
  EnhanceRowBuffers in(c);
  PageEndBuffer<int32_t> out(canvas);
  row(c.stat, in.sums, in.line.data(), c.shift, n, c.n, c.k.maxGain, out.data());
  ASSERT_EQ(out.vector(), want);
}

}  // namespace kesta::test
