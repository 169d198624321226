/*
 * Builds a table that pairs each native entry point with a direct call of its core filter, so that
 * a test can run both on one Call and compare the Outcomes. The run side creates arrays in the
 * fake VM, calls the entry point and reads every array back; the direct side works on copies of
 * the same vectors and fills the same fields. Both must therefore agree on which array is output
 * and how much of it is returned. Direct calls do not check for null arrays or bad sizes, so they
 * are meaningful only for valid calls, such as those from example. The table is built on first use
 * and then shared.
 */
#include "tests/support/methods.h"

#include <algorithm>
#include <random>

#include "enhance/image_enhance.h"
#include "enhance/word_enhance.h"
#include "filters/point.h"
#include "filters/relief.h"
#include "filters/sketch.h"
#include "filters/strokes.h"
#include "jni/bitmap_jni.h"
#include "raster/dither.h"
#include "raster/dots.h"
#include "tests/support/pictures.h"

namespace kesta::test {
namespace {

// Each side is widened before multiplying, so the product cannot overflow int. A negative side
// would turn into a huge count, so sizes must be zero or more.
size_t count(const Call& c) {
  return static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
}

// The null flag wins over the vector's contents. The name given here is the one that appears in
// the buffer log, so it must match the strings in bufferLog.
jintArray intsOrNull(FakeVm& vm, const std::string& name, const std::vector<int32_t>& v,
                     bool isNull) {
  return isNull ? nullptr : vm.intArray(name, v);
}

// Reads back what a call left in the fake VM.
Outcome collect(FakeVm& vm, jarray result, bool bytes, jintArray first, jintArray second,
                jbyteArray dots) {
  // Must run after the entry point has returned, when its releases have reached the arrays. A null
  // argument leaves its vector empty, just as an empty array would; only the result has a flag to
  // tell the two apart.
  Outcome o;
  o.resultNull = result == nullptr;
  if (result != nullptr) {
    if (bytes) {
      o.byteResult = vm.bytes(result);
    } else {
      o.intResult = vm.ints(result);
    }
  }
  if (first != nullptr) o.first = vm.ints(first);
  if (second != nullptr) o.second = vm.ints(second);
  if (dots != nullptr) o.dots = vm.bytes(dots);
  return o;
}

using OnePicture = jintArray (*)(JNIEnv*, jclass, jintArray, jint, jint);
using InPlaceCore = void (*)(int32_t*, int, int);

// Random alpha is included, so a filter that mishandles the top byte shows up. Fields that only
// some methods use keep their defaults, and those methods' examples set them afterwards.
Call pictureExample(int width, int height, uint32_t seed) {
  Call c;
  c.width = width;
  c.height = height;
  c.first = makePicture(Kind::kRandom, width, height, seed);
  return c;
}

// A native method with one int[] that works in place and returns a copy of it.
Method inPlace(const std::string& name, OnePicture entry, InPlaceCore core) {
  Method m;
  m.name = name;
  // The cast pointer serves only for comparison. Calls go through the typed pointer captured by
  // run, because calling through the wrong function type is undefined.
  m.entry = entryOf(entry);
  m.intArrays = 1;
  m.firstName = "pixels";
  // The trailing 0 is the JNI release mode that copies changes back and frees the buffer. Both
  // arrays need it here: the caller's pixels are changed too.
  m.bufferLog = {"get critical pixels", "get critical result0", "release critical pixels 0",
                 "release critical result0 0"};
  // The pointer is captured by value because the lambda outlives this function's parameters.
  m.run = [entry](FakeVm& vm, const Call& c) {
    jintArray p = intsOrNull(vm, "pixels", c.first, c.firstNull);
    jintArray r = entry(vm.env(), nullptr, p, c.width, c.height);
    return collect(vm, r, false, p, nullptr, nullptr);
  };
  m.direct = [core](const Call& c) {
    Outcome o;
    o.first = c.first;
    core(o.first.data(), c.width, c.height);
    // Only width x height elements are returned, while the caller's array keeps its full length:
    // with 20 elements and a 4 x 4 call, the result has 16 and the last 4 stay in first. The array
    // must hold at least that many, or the range runs past its end.
    o.intResult.assign(o.first.begin(), o.first.begin() + static_cast<long>(count(c)));
    return o;
  };
  m.example = pictureExample;
  return m;
}

// A plain function with no result and three parameters, so that its address fits InPlaceCore.
void relief(int32_t* p, int w, int h) { kesta::convertRelief(p, w, h); }

using TwoPictures = jintArray (*)(JNIEnv*, jclass, jintArray, jintArray, jint, jint, jint, jint);

Method enhancement(const std::string& name, TwoPictures entry,
                   bool (*core)(const int32_t*, int32_t*, int, int, int, int)) {
  Method m;
  m.name = name;
  m.entry = entryOf(entry);
  m.intArrays = 2;
  m.firstName = "src";
  m.secondName = "dst";
  // The source is released with abort, which frees the buffer without copying back, as it is only
  // read. The destination and the result use mode 0, or their pixels could be lost.
  m.bufferLog = {"get critical src",       "get critical dst",
                 "get critical result0",   "release critical src abort",
                 "release critical dst 0", "release critical result0 0"};
  m.run = [entry](FakeVm& vm, const Call& c) {
    jintArray s = intsOrNull(vm, "src", c.first, c.firstNull);
    jintArray d = intsOrNull(vm, "dst", c.second, c.secondNull);
    jintArray r = entry(vm.env(), nullptr, s, d, c.width, c.height, c.radius, c.maxGain);
    return collect(vm, r, false, s, d, nullptr);
  };
  m.direct = [core](const Call& c) {
    Outcome o;
    o.first = c.first;
    o.second = c.second;
    // The returned bool is dropped and resultNull stays false, so this side describes successful
    // calls only.
    core(o.first.data(), o.second.data(), c.width, c.height, c.radius, c.maxGain);
    o.intResult.assign(o.second.begin(), o.second.begin() + static_cast<long>(count(c)));
    return o;
  };
  m.example = [](int width, int height, uint32_t seed) {
    Call c = pictureExample(width, height, seed);
    // The destination starts as garbage, so an element the filter never writes differs visibly
    // from a real pixel.
    c.second = garbage(count(c), seed);
    c.radius = 2;
    c.maxGain = 4;
    return c;
  };
  return m;
}

std::vector<Method> makeMethods() {
  std::vector<Method> all;

  {
    Method m;
    // Built by hand because this core writes to a separate output, which does not fit InPlaceCore.
    auto* entry = &Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertGray;
    m.name = "convertGray";
    m.entry = entryOf(entry);
    m.intArrays = 1;
    m.firstName = "pixels";
    m.bufferLog = {"get critical pixels", "get critical result0", "release critical pixels 0",
                   "release critical result0 0"};
    m.run = [entry](FakeVm& vm, const Call& c) {
      jintArray p = intsOrNull(vm, "pixels", c.first, c.firstNull);
      jintArray r = entry(vm.env(), nullptr, p, c.width, c.height);
      return collect(vm, r, false, p, nullptr, nullptr);
    };
    m.direct = [](const Call& c) {
      Outcome o;
      o.first = c.first;
      std::vector<int32_t> out(count(c));
      kesta::convertGray(c.first.data(), out.data(), c.width, c.height);
      // The gray pixels also go back into the caller's array, as the mode 0 release of pixels
      // leaves them. Elements beyond width x height keep their old values.
      std::copy(out.begin(), out.end(), o.first.begin());
      o.intResult = out;
      return o;
    };
    m.example = pictureExample;
    all.push_back(m);
  }
  all.push_back(inPlace("convertSingle", Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSingle,
                        kesta::convertSingle));
  all.push_back(inPlace("convertInk", Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertInk,
                        kesta::convertInk));
  all.push_back(inPlace("convertNegative",
                        Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertNegative,
                        kesta::convertNegative));
  all.push_back(inPlace("convertRelief", Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertRelief,
                        relief));
  all.push_back(inPlace("doDither", Java_cn_tarnwick_kesta_util_BitmapJniUtil_doDither,
                        kesta::doDither));

  {
    // Java order (pixels, strokes); the frame takes strokes first.
    Method m;
    auto* entry = &Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertStrokeByArr;
    m.name = "convertStrokeByArr";
    m.entry = entryOf(entry);
    m.intArrays = 2;
    m.firstName = "pixels";
    m.secondName = "strokes";
    // Buffers are released in the order they were taken, not in reverse, and a test comparing the
    // log depends on that order.
    m.bufferLog = {"get critical strokes",      "get critical pixels",
                   "get critical result0",      "release critical strokes 0",
                   "release critical pixels 0", "release critical result0 0"};
    m.run = [entry](FakeVm& vm, const Call& c) {
      jintArray p = intsOrNull(vm, "pixels", c.first, c.firstNull);
      jintArray s = intsOrNull(vm, "strokes", c.second, c.secondNull);
      jintArray r = entry(vm.env(), nullptr, p, s, c.width, c.height,
                          c.brightStrokes ? JNI_TRUE : JNI_FALSE);
      return collect(vm, r, false, p, s, nullptr);
    };
    m.direct = [](const Call& c) {
      Outcome o;
      o.first = c.first;
      o.second = c.second;
      kesta::convertStrokes(o.first.data(), o.second.data(), c.width, c.height, c.brightStrokes);
      // The result copies the second array, since strokes are the output.
      o.intResult.assign(o.second.begin(), o.second.begin() + static_cast<long>(count(c)));
      return o;
    };
    m.example = [](int width, int height, uint32_t seed) {
      Call c = pictureExample(width, height, seed);
      c.second = garbage(count(c), seed);
      // Odd seeds ask for bright strokes and even seeds do not, so two consecutive seeds cover
      // both branches.
      c.brightStrokes = (seed & 1) != 0;
      return c;
    };
    all.push_back(m);
  }
  {
    // Java order (sketch, pixels); the frame takes pixels first.
    Method m;
    auto* entry = &Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSketch;
    m.name = "convertSketch";
    m.entry = entryOf(entry);
    m.intArrays = 2;
    m.firstName = "sketch";
    m.secondName = "pixels";
    m.bufferLog = {"get critical pixels",       "get critical sketch",
                   "get critical result0",      "release critical pixels 0",
                   "release critical sketch 0", "release critical result0 0"};
    m.run = [entry](FakeVm& vm, const Call& c) {
      jintArray s = intsOrNull(vm, "sketch", c.first, c.firstNull);
      jintArray p = intsOrNull(vm, "pixels", c.second, c.secondNull);
      jintArray r = entry(vm.env(), nullptr, s, p, c.width, c.height);
      return collect(vm, r, false, s, p, nullptr);
    };
    m.direct = [](const Call& c) {
      Outcome o;
      o.first = c.first;
      o.second = c.second;
      kesta::convertSketch(o.first.data(), o.second.data(), c.width, c.height);
      // The result copies the first array here, because the sketch is the output.
      o.intResult.assign(o.first.begin(), o.first.begin() + static_cast<long>(count(c)));
      return o;
    };
    m.example = [](int width, int height, uint32_t seed) {
      Call c;
      c.width = width;
      c.height = height;
      // Garbage goes into the first array and the picture into the second, so pictureExample,
      // which fills the first with a picture, cannot be used.
      c.first = garbage(count(c), seed);
      c.second = makePicture(Kind::kRandom, width, height, seed);
      return c;
    };
    all.push_back(m);
  }
  all.push_back(enhancement("wordEnhance", Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance,
                            kesta::wordEnhance));
  all.push_back(enhancement("ImageEnhance",
                            Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance,
                            kesta::imageEnhance));
  {
    Method m;
    auto* entry = &Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertArgbToGrayscale;
    m.name = "convertArgbToGrayscale";
    m.entry = entryOf(entry);
    m.intArrays = 1;
    m.firstName = "pixels";
    m.bufferLog = {"get critical pixels", "get critical result0", "release critical pixels abort",
                   "release critical result0 0"};
    m.run = [entry](FakeVm& vm, const Call& c) {
      jintArray p = intsOrNull(vm, "pixels", c.first, c.firstNull);
      jbyteArray r = entry(vm.env(), nullptr, p, c.width, c.height, c.paddedWidth);
      return collect(vm, r, true, p, nullptr, nullptr);
    };
    m.direct = [](const Call& c) {
      Outcome o;
      o.first = c.first;
      // One byte per padded column: a 10 x 3 picture with paddedWidth 16 gives 48 bytes, not 30.
      // They start at zero, so a byte the core leaves alone is expected to be zero.
      o.byteResult.resize(static_cast<size_t>(c.height) * static_cast<size_t>(c.paddedWidth));
      kesta::convertArgbToGrayscale(c.first.data(), c.width, c.height, c.paddedWidth,
                                    o.byteResult.data());
      return o;
    };
    m.example = [](int width, int height, uint32_t seed) {
      Call c = pictureExample(width, height, seed);
      // Rounds the width up to a multiple of 8, then adds 8 more for odd seeds so that wider
      // padding is covered too. Width 10 gives 17 / 8 * 8 = 16 with seed 2 and 24 with seed 3.
      c.paddedWidth = (width + 7) / 8 * 8 + static_cast<int>(seed % 2) * 8;
      return c;
    };
    all.push_back(m);
  }
  {
    Method m;
    auto* entry = &Java_cn_tarnwick_kesta_util_BitmapJniUtil_createRawMonochromeData;
    m.name = "createRawMonochromeData";
    m.entry = entryOf(entry);
    m.intArrays = 0;
    m.firstName = "dots";
    m.bufferLog = {"get critical dots", "get critical result0", "release critical dots abort",
                   "release critical result0 0"};
    m.run = [entry](FakeVm& vm, const Call& c) {
      // The firstNull flag stands for dots here, as this method has no int[] argument.
      jbyteArray d = c.firstNull ? nullptr : vm.byteArray("dots", c.dots);
      jbyteArray r = entry(vm.env(), nullptr, d, c.length);
      return collect(vm, r, true, nullptr, nullptr, d);
    };
    m.direct = [](const Call& c) {
      Outcome o;
      o.dots = c.dots;
      o.byteResult.resize(static_cast<size_t>(c.length));
      kesta::createRawMonochromeData(c.dots.data(), c.length, o.byteResult.data());
      return o;
    };
    m.example = [](int width, int height, uint32_t seed) {
      Call c;
      std::mt19937 rng(seed);
      const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
      // The array is 0 to 2 bytes longer than the length passed, so the call must honour length
      // rather than the array's size. A 3 x 3 call with seed 5 makes 11 dots but passes 9.
      c.dots.resize(n + seed % 3);
      // Mostly dot bytes of 0 and 1, with a few other values that must not set a bit.
      for (auto& d : c.dots) d = static_cast<int8_t>(rng() % 8 == 0 ? rng() : rng() % 2);
      c.length = static_cast<int32_t>(n);
      return c;
    };
    all.push_back(m);
  }
  return all;
}

}  // namespace

const std::vector<Method>& allMethods() {
  // Initialised once, on the first call, even if several threads arrive together. The reference
  // and the elements stay valid until the program's static objects are destroyed, so tests may
  // keep pointers to them.
  static const std::vector<Method> methods = makeMethods();
  return methods;
}

}  // namespace kesta::test
