// The measuring scheme shared by the drivers: a run does `rounds` rounds of the same set-up and
// makes the measured call in the first `calls` of them. Two runs that differ only in `calls`
// (K and K + 2) then differ by exactly two calls: start-up, picture making and every round's
// set-up cancel in the difference, and the first call, which pays for one-time work (lazy
// tables, the allocator growing its heap), is in both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/pictures.h"

namespace kesta::icount {

constexpr int kWidth = 576;  // an 80 mm printer's line
constexpr int kHeight = 382;
constexpr uint32_t kSeed = 1;

struct Args {
  std::string what;
  kesta::test::Scene scene;
  int rounds;
  int calls;
};

[[noreturn]] inline void usage(const char* program, const std::vector<std::string>& names) {
  std::fprintf(stderr, "usage: %s NAME colour|gray|text ROUNDS CALLS\n  NAME:", program);
  for (const std::string& n : names) std::fprintf(stderr, " %s", n.c_str());
  std::fprintf(stderr, "\n");
  std::exit(2);
}

inline Args parseArgs(int argc, char** argv, const std::vector<std::string>& names) {
  if (argc != 5) usage(argv[0], names);
  Args a;
  a.what = argv[1];
  bool known = false;
  for (const std::string& n : names) known = known || n == a.what;
  if (!known) usage(argv[0], names);
  const std::string scene = argv[2];
  if (scene == "colour") {
    a.scene = kesta::test::Scene::kColourPhoto;
  } else if (scene == "gray") {
    a.scene = kesta::test::Scene::kGrayPhoto;
  } else if (scene == "text") {
    a.scene = kesta::test::Scene::kScannedText;
  } else {
    usage(argv[0], names);
  }
  a.rounds = std::atoi(argv[3]);
  a.calls = std::atoi(argv[4]);
  if (a.calls < 1 || a.rounds < a.calls) {
    std::fprintf(stderr, "%s: need 1 <= CALLS <= ROUNDS\n", argv[0]);
    std::exit(2);
  }
  return a;
}

// FNV-1a of a result, printed so that runs on different ABIs can be compared bit for bit.
inline uint64_t digest(const void* data, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = 0xcbf29ce484222325u;
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3u;
  return h;
}

}  // namespace kesta::icount
