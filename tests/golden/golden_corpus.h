// The golden corpus: a fixed set of pictures and parameters run through every filter, each
// output reduced to a 64-bit FNV-1a digest. tests/data/golden.txt holds the digests that the
// literal versions gave once (tests/golden/make_golden.cpp); tests/test_golden.cpp checks the
// fast filters against them in every build, on every ABI, so a compiler, flag or ABI that moves
// one bit of any output is caught.
//
// Everything here is frozen: the pictures come from this file's own generator (not from the
// test helpers, which may change), and a case's name says what it is. Changing a picture, a
// parameter or a name means regenerating the digests from the literal versions, never from the
// fast code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kesta::golden {

// The filters the corpus goes through: the fast ones or the literal ones. Those that can run
// out of working memory return false.
struct Filters {
  void (*convertGray)(const int32_t* in, int32_t* out, int width, int height);
  void (*convertSingle)(int32_t* pixels, int width, int height);
  void (*convertInk)(int32_t* pixels, int width, int height);
  void (*convertNegative)(int32_t* pixels, int width, int height);
  bool (*convertRelief)(int32_t* pixels, int width, int height);
  void (*convertStrokes)(int32_t* pixels, int32_t* strokes, int width, int height, bool bright);
  bool (*convertSketch)(int32_t* sketch, int32_t* pixels, int width, int height);
  bool (*wordEnhance)(const int32_t* src, int32_t* dst, int width, int height, int radius,
                      int maxGain);
  bool (*imageEnhance)(const int32_t* src, int32_t* dst, int width, int height, int radius,
                       int maxGain);
  void (*doDither)(int32_t* pixels, int width, int height);
  void (*convertArgbToGrayscale)(const int32_t* pixels, int width, int height, int paddedWidth,
                                 int8_t* dots);
  void (*createRawMonochromeData)(const int8_t* dots, int length, int8_t* packed);
};

struct Digest {
  std::string name;
  uint64_t value;
};

// FNV-1a, 64 bits, over the little-endian bytes of every element: the same on every ABI.
class Fnv {
 public:
  void add(uint8_t b) {
    h_ ^= b;
    h_ *= 0x100000001B3ull;
  }
  void add(const std::vector<int32_t>& v) {
    for (int32_t x : v) {
      const uint32_t u = static_cast<uint32_t>(x);
      for (int s = 0; s < 32; s += 8) add(static_cast<uint8_t>(u >> s));
    }
  }
  void add(const std::vector<int8_t>& v) {
    for (int8_t x : v) add(static_cast<uint8_t>(x));
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

// SplitMix64: a generator defined here, bit for bit, so the pictures never change.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  uint32_t byte() { return static_cast<uint32_t>(next() & 0xFF); }
  // Three channels drawn in a fixed order (the order in which function arguments are evaluated
  // differs between compilers and ABIs, so never draw them inside one call's argument list).
  int32_t word(uint32_t a) {
    const uint32_t r = byte();
    const uint32_t g = byte();
    const uint32_t b = byte();
    return static_cast<int32_t>((a << 24) | (r << 16) | (g << 8) | b);
  }

 private:
  uint64_t s_;
};

inline int32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<int32_t>((a << 24) | (r << 16) | (g << 8) | b);
}

enum class Kind { kGradient, kNoise, kOpaqueNoise, kHardEdges, kText, kAlpha, kGrayNoise, kFlat };

inline const char* kindName(Kind k) {
  switch (k) {
    case Kind::kGradient: return "gradient";
    case Kind::kNoise: return "noise";
    case Kind::kOpaqueNoise: return "opaque-noise";
    case Kind::kHardEdges: return "hard-edges";
    case Kind::kText: return "text";
    case Kind::kAlpha: return "alpha";
    case Kind::kGrayNoise: return "gray-noise";
    case Kind::kFlat: return "flat";
  }
  return "?";
}

inline std::vector<Kind> allKinds() {
  return {Kind::kGradient, Kind::kNoise, Kind::kOpaqueNoise, Kind::kHardEdges,
          Kind::kText,     Kind::kAlpha, Kind::kGrayNoise,   Kind::kFlat};
}

inline std::vector<int32_t> picture(Kind kind, int width, int height, uint64_t seed) {
  Rng rng(seed * 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(kind) + 1);
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<int32_t> p(n);
  const uint32_t ink = rng.below(60);          // dark strokes on
  const uint32_t paper = 200 + rng.below(56);  // a light page
  const int32_t flat = rng.word(255);
  // Text: a few glyph-like rows of vertical and horizontal strokes and diagonals, 1-3 px wide.
  const int line = 7 + static_cast<int>(rng.below(6));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      switch (kind) {
        case Kind::kGradient: {
          const uint32_t u = static_cast<uint32_t>(x * 255 / (width > 1 ? width - 1 : 1));
          const uint32_t v = static_cast<uint32_t>(y * 255 / (height > 1 ? height - 1 : 1));
          p[i] = argb(255, u, v, (u + 255 - v) / 2);
          break;
        }
        case Kind::kNoise: p[i] = static_cast<int32_t>(static_cast<uint32_t>(rng.next())); break;
        case Kind::kOpaqueNoise: p[i] = rng.word(255); break;
        case Kind::kHardEdges: {
          const bool on = (((x / 4) ^ (y / 3)) & 1) != 0 || (x > width / 2 && y < height / 3);
          p[i] = on ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0);
          break;
        }
        case Kind::kText: {
          const int row = y % line;
          const int col = x % 6;
          const int glyph = (x / 6 + (y / line) * 7) % 5;
          bool dark = false;
          if (row >= 1 && row <= line - 2) {
            switch (glyph) {
              case 0: dark = col == 1 || col == 4; break;                  // "n"
              case 1: dark = col == 2 || row == 1 || row == line - 2; break;  // "I"
              case 2: dark = col == row % 6; break;                         // diagonal
              case 3: dark = row == line / 2 || col == 1; break;           // "t"
              default: dark = false; break;                                // space
            }
          }
          const uint32_t level = dark ? ink + rng.below(20) : paper - rng.below(12);
          p[i] = argb(255, level, level, level);
          break;
        }
        case Kind::kAlpha: {
          static const uint32_t kAlphas[] = {0, 1, 127, 128, 254, 255};
          const uint32_t a = kAlphas[rng.below(6)];
          p[i] = rng.word(a);
          break;
        }
        case Kind::kGrayNoise: {
          const uint32_t v = rng.byte();
          const uint32_t a = rng.byte();
          p[i] = argb(a, v, v, v);
          break;
        }
        case Kind::kFlat: p[i] = (rng.below(97) == 0) ? argb(255, 0, 0, 0) : flat; break;
      }
    }
  }
  return p;
}

// Garbage that output buffers start with, so that an element left unwritten shows.
inline std::vector<int32_t> canvas(size_t n, uint64_t seed) {
  Rng rng(seed ^ 0xC0FFEEull);
  std::vector<int32_t> c(n);
  for (auto& v : c) v = static_cast<int32_t>(static_cast<uint32_t>(rng.next()));
  return c;
}

struct Size {
  int width;
  int height;
};

inline std::string sizeName(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

class Runner {
 public:
  explicit Runner(const Filters& f) : f_(f) {}

  std::vector<Digest> run() {
    pointFilters();
    neighbourFilters();
    sketch();
    enhancements();
    raster();
    return std::move(out_);
  }

 private:
  void note(const std::string& name, Fnv h) { out_.push_back({name, h.value()}); }
  void failed(const std::string& name) { out_.push_back({name + "/out-of-memory", 0}); }

  static std::vector<Size> sizes() {
    return {{1, 1},  {1, 7},  {7, 1},  {2, 2},  {3, 3},   {5, 5},    {8, 8},   {13, 7},
            {7, 13}, {31, 17}, {61, 3}, {3, 61}, {64, 48}, {122, 5}, {257, 2}, {200, 150}};
  }

  void pointFilters() {
    for (Kind k : allKinds()) {
      for (Size s : sizes()) {
        const std::string tail = std::string("/") + kindName(k) + "/" + sizeName(s.width, s.height);
        const auto src = picture(k, s.width, s.height, 1);
        {
          auto out = canvas(src.size(), 2);
          f_.convertGray(src.data(), out.data(), s.width, s.height);
          Fnv h;
          h.add(out);
          note("convertGray" + tail, h);
        }
        inPlace("convertSingle" + tail, src, s, f_.convertSingle);
        inPlace("convertInk" + tail, src, s, f_.convertInk);
        inPlace("convertNegative" + tail, src, s, f_.convertNegative);
        inPlace("doDither" + tail, src, s, f_.doDither);
      }
    }
  }

  void inPlace(const std::string& name, const std::vector<int32_t>& src, Size s,
               void (*filter)(int32_t*, int, int)) {
    auto p = src;
    filter(p.data(), s.width, s.height);
    Fnv h;
    h.add(p);
    note(name, h);
  }

  void neighbourFilters() {
    for (Kind k : allKinds()) {
      for (Size s : sizes()) {
        const std::string tail = std::string("/") + kindName(k) + "/" + sizeName(s.width, s.height);
        const auto src = picture(k, s.width, s.height, 3);
        {
          auto p = src;
          if (!f_.convertRelief(p.data(), s.width, s.height)) {
            failed("convertRelief" + tail);
          } else {
            Fnv h;
            h.add(p);
            note("convertRelief" + tail, h);
          }
        }
        for (bool bright : {true, false}) {
          auto p = src;
          auto strokes = canvas(src.size(), 4);
          f_.convertStrokes(p.data(), strokes.data(), s.width, s.height, bright);
          Fnv h;
          h.add(strokes);
          h.add(p);
          note(std::string("convertStrokes/") + (bright ? "bright" : "dark") + tail, h);
        }
      }
    }
  }

  void sketch() {
    std::vector<Size> more = sizes();
    more.push_back({300, 200});
    more.push_back({384, 20});
    more.push_back({2, 300});
    for (Kind k : allKinds()) {
      for (Size s : more) {
        const std::string name = std::string("convertSketch/") + kindName(k) + "/" +
                                 sizeName(s.width, s.height);
        auto p = picture(k, s.width, s.height, 5);
        auto out = canvas(p.size(), 6);
        if (!f_.convertSketch(out.data(), p.data(), s.width, s.height)) {
          failed(name);
          continue;
        }
        Fnv h;
        h.add(out);
        h.add(p);
        note(name, h);
      }
    }
  }

  void enhancements() {
    static const int kGains[] = {-1, 0, 1, 2, 4, 10, 1000};
    static const int kRadii[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 20, 40, 1000};
    struct Pic {
      Kind kind;
      Size size;
    };
    // Small pictures for every radius and gain; a page of text and a photograph-like picture
    // for the radii that matter in use.
    const Pic small[] = {{Kind::kText, {48, 32}}, {Kind::kOpaqueNoise, {37, 29}},
                         {Kind::kAlpha, {23, 19}}, {Kind::kGradient, {45, 45}},
                         {Kind::kFlat, {19, 23}},  {Kind::kHardEdges, {9, 9}}};
    const Pic large[] = {{Kind::kText, {200, 150}}, {Kind::kNoise, {160, 120}}};
    for (int which = 0; which < 2; ++which) {
      const char* fname = which == 0 ? "wordEnhance" : "ImageEnhance";
      auto run = [&](const Pic& pic, int radius, int gain) {
        const std::string name = std::string(fname) + "/" + kindName(pic.kind) + "/" +
                                 sizeName(pic.size.width, pic.size.height) + "/r" +
                                 std::to_string(radius) + "/g" + std::to_string(gain);
        const auto src = picture(pic.kind, pic.size.width, pic.size.height, 7);
        auto dst = canvas(src.size(), 8);
        const bool ok = which == 0 ? f_.wordEnhance(src.data(), dst.data(), pic.size.width,
                                                    pic.size.height, radius, gain)
                                   : f_.imageEnhance(src.data(), dst.data(), pic.size.width,
                                                     pic.size.height, radius, gain);
        if (!ok) {
          failed(name);
          return;
        }
        Fnv h;
        h.add(dst);
        note(name, h);
      };
      for (const Pic& pic : small) {
        for (int r : kRadii) {
          for (int g : kGains) run(pic, r, g);
        }
      }
      for (const Pic& pic : large) {
        for (int r : {1, 2, 4, 8, 15}) {
          for (int g : {2, 4, 10}) run(pic, r, g);
        }
      }
      // Windows of 611 x 611 pixels: beyond the window size whose sums of squares stay exact
      // in one double product, a few handled positions.
      for (const Pic& pic : {Pic{Kind::kOpaqueNoise, {614, 613}}, Pic{Kind::kText, {613, 614}}}) {
        for (int g : {4, 1000}) run(pic, 305, g);
      }
    }
  }

  void raster() {
    for (Kind k : allKinds()) {
      for (Size s : sizes()) {
        const auto src = picture(k, s.width, s.height, 9);
        const int next8 = (s.width + 7) / 8 * 8;
        for (int padded : {s.width, next8, next8 + 8, s.width + 13}) {
          std::vector<int8_t> dots(static_cast<size_t>(s.height) * static_cast<size_t>(padded));
          Rng fill(static_cast<uint64_t>(padded));
          for (auto& d : dots) d = static_cast<int8_t>(fill.byte());
          f_.convertArgbToGrayscale(src.data(), s.width, s.height, padded, dots.data());
          Fnv h;
          h.add(dots);
          note(std::string("convertArgbToGrayscale/") + kindName(k) + "/" +
                   sizeName(s.width, s.height) + "/p" + std::to_string(padded),
               h);
        }
      }
    }
    // Packing: lengths around every group boundary, a printer page, and dot bytes that are
    // 0 and 1 only, mostly 1, or anything (only a dot byte of exactly 1 sets a bit).
    static const int kLengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 383, 384, 385,
                                   1000, 384 * 40, 576 * 25 + 3};
    for (int mode = 0; mode < 3; ++mode) {
      for (int length : kLengths) {
        Rng rng(static_cast<uint64_t>(length) * 3 + static_cast<uint64_t>(mode));
        std::vector<int8_t> dots(static_cast<size_t>(length));
        for (auto& d : dots) {
          const uint32_t r = rng.byte();
          d = static_cast<int8_t>(mode == 0 ? (r & 1) : mode == 1 ? (r < 200 ? 1 : 0) : r);
        }
        std::vector<int8_t> packed(static_cast<size_t>(length));
        for (auto& b : packed) b = static_cast<int8_t>(rng.byte());
        f_.createRawMonochromeData(dots.data(), length, packed.data());
        Fnv h;
        h.add(packed);
        static const char* kModes[] = {"bits", "mostly-light", "any-bytes"};
        note(std::string("createRawMonochromeData/") + kModes[mode] + "/n" +
                 std::to_string(length),
             h);
      }
    }
  }

  const Filters& f_;
  std::vector<Digest> out_;
};

inline std::vector<Digest> runCorpus(const Filters& f) { return Runner(f).run(); }

inline std::string hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace kesta::golden
