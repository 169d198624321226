// Calls one native method through its JNI entry point over the fake VM, in the mode that hands
// out the arrays' own storage, so the count holds the frame and the filter but no copy of a
// buffer that a real VM would pin instead. See rounds.h for how two runs give one call's count.
//
//   icount_driver METHOD colour|gray|text ROUNDS CALLS
//
// Prints the digest of the first call's result and, on x86-64, the sketch's vector path, so a
// table can show which path was counted. "loop" is the tool's own check: two instructions per
// pixel, written in assembly; "copy-ints" and "copy-bytes" count what is subtracted from the
// methods: for int[] results a new array and one copy of the picture into it (the copy is now
// the filter's second destination, counted in the method, so the figures stay comparable with
// those of frames that copied after the filter); for byte[] results the new array alone, which
// the byte methods write straight into.
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "filters/sketch_internal.h"
#include "raster/dots.h"
#include "tests/fakejni/fake_jni.h"
#include "jni/bitmap_jni.h"
#include "tools/icount/rounds.h"

namespace {

using kesta::test::BufferMode;
using kesta::test::FakeVm;

constexpr int kRadius = 7;
constexpr int kMaxGain = 4;
constexpr int kPaddedWidth = (kesta::icount::kWidth + 7) / 8 * 8;

// n iterations of exactly two instructions (decrement, branch back); n > 0.
void knownLoop(uintptr_t n) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("1:\n\tdec %0\n\tjnz 1b" : "+r"(n) : : "cc");
#elif defined(__aarch64__)
  __asm__ volatile("1:\n\tsubs %0, %0, #1\n\tb.ne 1b" : "+r"(n) : : "cc");
#elif defined(__arm__)
  __asm__ volatile("1:\n\tsubs %0, %0, #1\n\tbne 1b" : "+r"(n) : : "cc");
#else
#error "no known loop for this architecture"
#endif
}

[[noreturn]] void fail(const std::string& what, FakeVm& vm) {
  std::fprintf(stderr, "icount_driver: %s failed", what.c_str());
  if (vm.exceptionPending()) {
    std::fprintf(stderr, ": %s: %s", vm.pendingClass().c_str(), vm.pendingMessage().c_str());
  }
  std::fprintf(stderr, "\n");
  std::exit(1);
}

// One round: the arrays a caller would pass, made afresh, and, when `call`, the call itself.
// Returns the digest of the result when `first` (the first round, in every run), else 0.
using Round = std::function<uint64_t(bool call, bool first)>;

template <typename Result>
uint64_t check(FakeVm& vm, Result result, const std::string& name, bool first) {
  if (result == nullptr || vm.exceptionPending() || !vm.violations().empty()) fail(name, vm);
  if (!first) return 0;
  if constexpr (std::is_same_v<Result, jbyteArray>) {
    const std::vector<int8_t> b = vm.bytes(result);
    return kesta::icount::digest(b.data(), b.size());
  } else {
    const std::vector<int32_t> v = vm.ints(result);
    return kesta::icount::digest(v.data(), v.size() * sizeof(int32_t));
  }
}

using InPlace = jintArray (*)(JNIEnv*, jclass, jintArray, jint, jint);

Round inPlace(const std::string& name, InPlace entry, const std::vector<int32_t>& picture) {
  return [=, &picture](bool call, bool first) -> uint64_t {
    FakeVm vm(BufferMode::kOwnStorage);
    jintArray p = vm.intArray("pixels", picture);
    if (!call) return 0;
    return check(vm, entry(vm.env(), nullptr, p, kesta::icount::kWidth, kesta::icount::kHeight),
                 name, first);
  };
}

using Enhance = jintArray (*)(JNIEnv*, jclass, jintArray, jintArray, jint, jint, jint, jint);

Round enhancement(const std::string& name, Enhance entry, const std::vector<int32_t>& picture) {
  return [=, &picture](bool call, bool first) -> uint64_t {
    FakeVm vm(BufferMode::kOwnStorage);
    jintArray s = vm.intArray("src", picture);
    jintArray d = vm.intArray("dst", picture);  // the border keeps the picture
    if (!call) return 0;
    return check(vm,
                 entry(vm.env(), nullptr, s, d, kesta::icount::kWidth, kesta::icount::kHeight,
                       kRadius, kMaxGain),
                 name, first);
  };
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kesta::icount;
  const std::vector<std::string> names = {
      "loop",        "copy-ints",    "copy-bytes", "gray", "single", "ink",
      "negative",    "relief",       "strokes",    "sketch", "wordEnhance",
      "ImageEnhance", "dither",      "dots",       "packing"};
  const Args args = parseArgs(argc, argv, names);
  const std::vector<int32_t> picture = kesta::test::makeScene(args.scene, kWidth, kHeight, kSeed);
  const size_t pixels = picture.size();
  const std::vector<int32_t> blank(pixels, 0);
  std::vector<int8_t> dots(static_cast<size_t>(kPaddedWidth) * kHeight);
  kesta::convertArgbToGrayscale(picture.data(), kWidth, kHeight, kPaddedWidth, dots.data());

  Round round;
  const std::string& m = args.what;
  if (m == "loop") {
    round = [pixels](bool call, bool) -> uint64_t {
      if (call) knownLoop(pixels);
      return 0;
    };
  } else if (m == "copy-ints" || m == "copy-bytes") {
    // Subtracted from the methods' counts: a new result array, and for int[] one copy into it.
    const bool bytes = m == "copy-bytes";
    round = [&, bytes](bool call, bool) -> uint64_t {
      FakeVm vm(BufferMode::kOwnStorage);
      if (!call) return 0;
      JNIEnv* env = vm.env();
      const auto n = static_cast<jsize>(pixels);
      if (bytes) {
        jbyteArray r = env->NewByteArray(n);
        if (r == nullptr || vm.exceptionPending()) fail(m, vm);
      } else {
        jintArray r = env->NewIntArray(n);
        if (r != nullptr) env->SetIntArrayRegion(r, 0, n, picture.data());
        if (r == nullptr || vm.exceptionPending()) fail(m, vm);
      }
      return 0;
    };
  } else if (m == "gray") {
    round = inPlace(m, Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertGray, picture);
  } else if (m == "single") {
    round = inPlace(m, Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSingle, picture);
  } else if (m == "ink") {
    round = inPlace(m, Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertInk, picture);
  } else if (m == "negative") {
    round = inPlace(m, Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertNegative, picture);
  } else if (m == "relief") {
    round = inPlace(m, Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertRelief, picture);
  } else if (m == "dither") {
    round = inPlace(m, Java_cn_tarnwick_kesta_util_BitmapJniUtil_doDither, picture);
  } else if (m == "strokes") {
    round = [&](bool call, bool first) -> uint64_t {
      FakeVm vm(BufferMode::kOwnStorage);
      jintArray p = vm.intArray("pixels", picture);
      jintArray s = vm.intArray("strokes", blank);
      if (!call) return 0;
      return check(vm,
                   Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertStrokeByArr(
                       vm.env(), nullptr, p, s, kWidth, kHeight, JNI_TRUE),
                   m, first);
    };
  } else if (m == "sketch") {
    round = [&](bool call, bool first) -> uint64_t {
      FakeVm vm(BufferMode::kOwnStorage);
      jintArray s = vm.intArray("sketch", blank);
      jintArray p = vm.intArray("pixels", picture);
      if (!call) return 0;
      return check(vm,
                   Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSketch(vm.env(), nullptr, s,
                                                                           p, kWidth, kHeight),
                   m, first);
    };
  } else if (m == "wordEnhance") {
    round = enhancement(m, Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance, picture);
  } else if (m == "ImageEnhance") {
    round = enhancement(m, Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance, picture);
  } else if (m == "dots") {
    round = [&](bool call, bool first) -> uint64_t {
      FakeVm vm(BufferMode::kOwnStorage);
      jintArray p = vm.intArray("pixels", picture);
      if (!call) return 0;
      return check(vm,
                   Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertArgbToGrayscale(
                       vm.env(), nullptr, p, kWidth, kHeight, kPaddedWidth),
                   m, first);
    };
  } else if (m == "packing") {
    round = [&](bool call, bool first) -> uint64_t {
      FakeVm vm(BufferMode::kOwnStorage);
      jbyteArray d = vm.byteArray("dots", dots);
      if (!call) return 0;
      return check(vm,
                   Java_cn_tarnwick_kesta_util_BitmapJniUtil_createRawMonochromeData(
                       vm.env(), nullptr, d, static_cast<jint>(dots.size())),
                   m, first);
    };
  }

  uint64_t first = 0;
  for (int i = 0; i < args.rounds; ++i) {
    const uint64_t d = round(i < args.calls, i == 0);
    if (i == 0) first = d;
  }
  std::printf("digest %016llx\n", static_cast<unsigned long long>(first));
  std::printf("units %zu\n", m == "packing" ? dots.size() : pixels);
#if defined(__x86_64__)
  std::printf("sketch-path %s\n",
              kesta::chosenRow(kesta::sketch_detail::kSketchKernels).name);
#endif
  return 0;
}
