// The fast filters reproduce the golden digests that the literal versions gave once
// (tests/data/golden.txt, from tests/golden/make_golden.cpp). This runs in every build, on every
// ABI and with every compiler, so a change that moves one bit of any output anywhere fails here,
// with the names of the cases it moved.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "enhance/image_enhance.h"
#include "enhance/word_enhance.h"
#include "filters/point.h"
#include "filters/relief.h"
#include "filters/sketch.h"
#include "filters/strokes.h"
#include "raster/dither.h"
#include "raster/dots.h"
#include "tests/golden/golden_corpus.h"

namespace {

kesta::golden::Filters fast() {
  kesta::golden::Filters f{};
  f.convertGray = kesta::convertGray;
  f.convertSingle = kesta::convertSingle;
  f.convertInk = kesta::convertInk;
  f.convertNegative = kesta::convertNegative;
  f.convertRelief = kesta::convertRelief;
  f.convertStrokes = [](int32_t* p, int32_t* s, int w, int h, bool bright) {
    if (!kesta::convertStrokes(p, s, w, h, bright)) ADD_FAILURE() << "strokes without memory";
  };
  f.convertSketch = kesta::convertSketch;
  f.wordEnhance = kesta::wordEnhance;
  f.imageEnhance = kesta::imageEnhance;
  f.doDither = kesta::doDither;
  f.convertArgbToGrayscale = kesta::convertArgbToGrayscale;
  f.createRawMonochromeData = kesta::createRawMonochromeData;
  return f;
}

std::map<std::string, std::string> readGolden() {
  std::map<std::string, std::string> golden;
  std::ifstream in(std::string(KESTA_TEST_DATA_DIR) + "/golden.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    std::string digest;
    fields >> name >> digest;
    golden[name] = digest;
  }
  return golden;
}

TEST(Golden, EveryOutputOfTheFastFiltersHasItsLiteralDigest) {
  const auto golden = readGolden();
  ASSERT_FALSE(golden.empty()) << "no digests in " << KESTA_TEST_DATA_DIR << "/golden.txt";
  const auto digests = kesta::golden::runCorpus(fast());
  std::map<std::string, int> movedPerFilter;
  int moved = 0;
  std::map<std::string, bool> seen;
  for (const auto& d : digests) {
    seen[d.name] = true;
    const auto it = golden.find(d.name);
    if (it == golden.end()) {
      ADD_FAILURE() << d.name << ": no golden digest (corpus changed without regenerating?)";
      continue;
    }
    if (it->second != kesta::golden::hex(d.value)) {
      // Every moved case is named, up to a screenful; the count per filter follows.
      if (++moved <= 40) {
        ADD_FAILURE() << d.name << ": digest " << kesta::golden::hex(d.value) << ", golden "
                      << it->second;
      }
      ++movedPerFilter[d.name.substr(0, d.name.find('/'))];
    }
  }
  for (const auto& [filter, count] : movedPerFilter) {
    ADD_FAILURE() << filter << ": " << count << " outputs differ from the literal version's";
  }
  for (const auto& [name, digest] : golden) {
    EXPECT_TRUE(seen.count(name)) << name << " is in golden.txt but the corpus no longer makes it";
  }
}

}  // namespace
