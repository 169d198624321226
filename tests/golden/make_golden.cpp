// Writes the golden digests: the golden corpus run through the literal versions of the filters.
//
//   kesta_make_golden tests/data/golden.txt
//
// Run once when the corpus changes, never to make a failing fast filter pass: the digests are
// the literal versions' results, and the fast code must reproduce them.
#include <cstdio>

#include "tests/golden/golden_corpus.h"
#include "tests/reference/enhance_ref.h"
#include "tests/reference/neighbour_ref.h"
#include "tests/reference/reference.h"
#include "tests/reference/sketch_ref.h"

namespace {

kesta::golden::Filters literal() {
  kesta::golden::Filters f{};
  f.convertGray = kesta::ref::convertGray;
  f.convertSingle = kesta::ref::convertSingle;
  f.convertInk = kesta::ref::convertInk;
  f.convertNegative = kesta::ref::convertNegative;
  f.convertRelief = [](int32_t* p, int w, int h) {
    kesta::ref::convertRelief(p, w, h);
    return true;
  };
  f.convertStrokes = kesta::ref::convertStrokes;
  f.convertSketch = [](int32_t* s, int32_t* p, int w, int h) {
    kesta::ref::convertSketch(s, p, w, h);
    return true;
  };
  f.wordEnhance = [](const int32_t* s, int32_t* d, int w, int h, int r, int g) {
    kesta::ref::wordEnhance(s, d, w, h, r, g);
    return true;
  };
  f.imageEnhance = [](const int32_t* s, int32_t* d, int w, int h, int r, int g) {
    kesta::ref::imageEnhance(s, d, w, h, r, g);
    return true;
  };
  f.doDither = kesta::ref::doDither;
  f.convertArgbToGrayscale = kesta::ref::convertArgbToGrayscale;
  f.createRawMonochromeData = kesta::ref::createRawMonochromeData;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  const auto digests = kesta::golden::runCorpus(literal());
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "# Golden digests (FNV-1a 64 of every output) of the corpus in\n"
               "# tests/golden/golden_corpus.h, made by the literal versions of the filters\n"
               "# (kesta_make_golden). Checked against the fast filters by tests/test_golden.cpp.\n");
  for (const auto& d : digests) {
    std::fprintf(out, "%s %s\n", d.name.c_str(), kesta::golden::hex(d.value).c_str());
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%zu digests written to %s\n", digests.size(), argv[1]);
  return 0;
}
