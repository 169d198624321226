// Every native method described once, for tests and fuzz targets that run all twelve through
// the fake JNI environment: how to call it, which buffers its frame takes and releases, and what
// it must leave behind, computed by calling the core's filter directly on plain memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/fakejni/fake_jni.h"

namespace kesta::test {

// The arguments of one call. `first` and `second` are the int[] arguments in Java order
// (`dots` for the packer); sizes as the method takes them.
struct Call {
  std::vector<int32_t> first;
  std::vector<int32_t> second;
  std::vector<int8_t> dots;
  bool firstNull = false;
  bool secondNull = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t radius = 0;       // enhancements
  int32_t maxGain = 0;      // enhancements
  int32_t paddedWidth = 0;  // dot bytes
  int32_t length = 0;       // packing
  bool brightStrokes = true;
};

// What a call leaves: the result (empty and `resultNull` when it returned null) and the
// caller's arrays afterwards.
struct Outcome {
  bool resultNull = false;
  std::vector<int32_t> intResult;
  std::vector<int8_t> byteResult;
  std::vector<int32_t> first;
  std::vector<int32_t> second;
  std::vector<int8_t> dots;
  bool operator==(const Outcome& o) const {
    return resultNull == o.resultNull && intResult == o.intResult && byteResult == o.byteResult &&
           first == o.first && second == o.second && dots == o.dots;
  }
};

struct Method {
  // Any entry point, as a comparable value: the method's identity (see `is`).
  using Entry = void (*)();

  std::string name;
  Entry entry = nullptr;  // the native function that `run` calls
  int intArrays;          // int[] arguments: 0 (the packer), 1 or 2
  std::string firstName;
  std::string secondName;
  // The frame's acquisitions and releases on success, in order, as FakeVm::bufferLog gives them.
  std::vector<std::string> bufferLog;
  // Runs the native method in `vm` on `call`.
  std::function<Outcome(FakeVm& vm, const Call& call)> run;
  // The same through the core on plain memory.
  std::function<Outcome(const Call& call)> direct;
  // A valid call of the given size, with pictures from `seed`.
  std::function<Call(int width, int height, uint32_t seed)> example;

  // Whether this is the method of `entryPoint`, e.g.
  // m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_createRawMonochromeData).
  template <typename F>
  bool is(F* entryPoint) const {
    return entry == reinterpret_cast<Entry>(entryPoint);
  }
};

template <typename F>
Method::Entry entryOf(F* entryPoint) {
  return reinterpret_cast<Method::Entry>(entryPoint);
}

const std::vector<Method>& allMethods();

}  // namespace kesta::test
