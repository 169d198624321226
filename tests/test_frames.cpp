// The frames through the fake JNI environment, in both buffer modes: same caller-visible result
// as the core on plain memory, buffers taken and given back in the documented order, and bad
// arguments or a VM out of memory turned into a Java exception with nothing changed.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "jni/bitmap_jni.h"
#include "jni/frame.h"
#include "tests/fakejni/fake_jni.h"
#include "tests/support/methods.h"
#include "tests/support/pictures.h"

namespace {

using kesta::test::allMethods;
using kesta::test::BufferMode;
using kesta::test::Call;
using kesta::test::FakeVm;
using kesta::test::Method;
using kesta::test::Outcome;

const BufferMode kModes[] = {BufferMode::kCopies, BufferMode::kOwnStorage};

const char* modeName(BufferMode m) { return m == BufferMode::kCopies ? "copies" : "own storage"; }

// The caller's arrays as they were handed in.
Outcome untouched(const Call& c) {
  Outcome o;
  o.resultNull = true;
  if (!c.firstNull) {
    o.first = c.first;
    o.dots = c.dots;
  }
  if (!c.secondNull) o.second = c.second;
  return o;
}

void expectClean(const FakeVm& vm) {
  EXPECT_TRUE(vm.violations().empty()) << vm.violations().front();
  EXPECT_EQ(vm.outstandingBuffers(), 0);
}

TEST(Frames, EveryMethodGivesTheCoreResultInBothBufferModes) {
  const struct {
    int width, height;
  } sizes[] = {{0, 0}, {0, 5}, {5, 0}, {1, 1}, {7, 5}, {33, 9}, {2, 40}};
  for (const Method& m : allMethods()) {
    for (auto size : sizes) {
      for (uint32_t seed = 1; seed <= 2; ++seed) {
        const Call call = m.example(size.width, size.height, seed);
        const Outcome expected = m.direct(call);
        for (BufferMode mode : kModes) {
          SCOPED_TRACE(m.name + " " + std::to_string(size.width) + "x" +
                       std::to_string(size.height) + " " + modeName(mode));
          FakeVm vm(mode);
          const Outcome got = m.run(vm, call);
          EXPECT_FALSE(vm.exceptionPending()) << vm.pendingClass() << ": " << vm.pendingMessage();
          EXPECT_TRUE(got == expected);
          EXPECT_EQ(vm.bufferLog(), m.bufferLog);
          expectClean(vm);
        }
      }
    }
  }
}

// The result is created before any storage is lent (nothing but the critical pair may run
// while it is), and the filter writes it through lent storage: no region copy, no element
// buffer. The fake notes any other JNI call inside the critical region as a violation.
TEST(Frames, TheResultIsCreatedFirstAndWrittenThroughLentStorage) {
  for (const Method& m : allMethods()) {
    for (BufferMode mode : kModes) {
      SCOPED_TRACE(m.name + " " + modeName(mode));
      FakeVm vm(mode);
      m.run(vm, m.example(6, 4, 3));
      const auto& log = vm.log();
      size_t created = log.size(), firstGet = log.size();
      for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("new ", 0) == 0 && created == log.size()) created = i;
        if (log[i].rfind("get ", 0) == 0 && firstGet == log.size()) firstGet = i;
        EXPECT_NE(log[i].rfind("set ", 0), 0u) << "a copy into the result: " << log[i];
        if (log[i].rfind("get ", 0) == 0 || log[i].rfind("release ", 0) == 0) {
          EXPECT_NE(log[i].find(" critical "), std::string::npos) << log[i];
        }
      }
      ASSERT_LT(created, log.size());
      EXPECT_LT(created, firstGet);
      expectClean(vm);
    }
  }
}

// One kind of bad argument, and the exception it must raise.
struct Bad {
  std::string what;
  std::function<bool(const Method&)> applies;
  std::function<void(Call&)> spoil;
  std::string exception;
  std::function<std::string(const Method&)> message;
};

const std::string kNpe = "java/lang/NullPointerException";
const std::string kIae = "java/lang/IllegalArgumentException";

bool pictures(const Method& m) { return m.intArrays >= 1; }
bool twoPictures(const Method& m) { return m.intArrays == 2; }
bool isDots(const Method& m) {
  return m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertArgbToGrayscale);
}
bool isPacking(const Method& m) {
  return m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_createRawMonochromeData);
}
bool isEnhance(const Method& m) {
  return m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance) ||
         m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance);
}
auto fixed(const std::string& s) {
  return [s](const Method&) { return s; };
}

const std::vector<Bad>& badArguments() {
  static const std::vector<Bad> bad = {
      {"first array null", [](const Method&) { return true; },
       [](Call& c) { c.firstNull = true; }, kNpe,
       [](const Method& m) { return m.firstName + " is null"; }},
      {"second array null", twoPictures, [](Call& c) { c.secondNull = true; }, kNpe,
       [](const Method& m) { return m.secondName + " is null"; }},
      {"first array one short", pictures, [](Call& c) { c.first.pop_back(); }, kIae,
       [](const Method& m) { return m.firstName + " holds 11 elements but width × height is 12"; }},
      {"second array one short", twoPictures, [](Call& c) { c.second.pop_back(); }, kIae,
       [](const Method& m) {
         return m.secondName + " holds 11 elements but width × height is 12";
       }},
      {"width -1", pictures, [](Call& c) { c.width = -1; }, kIae,
       fixed("width is -1; it must be 0 or more")},
      {"height -1", pictures, [](Call& c) { c.height = -1; }, kIae,
       fixed("height is -1; it must be 0 or more")},
      {"width × height overflows", pictures,
       [](Call& c) {
         c.width = 65536;
         c.height = 65536;
       },
       kIae, fixed("width × height is 4294967296, more than an array can hold")},
      {"width × height overflows to a small number", pictures,
       [](Call& c) {
         c.width = 65537;
         c.height = 65535;
       },
       kIae, fixed("width × height is 4294967295, more than an array can hold")},
      {"paddedWidth below width", isDots, [](Call& c) { c.paddedWidth = 3; }, kIae,
       fixed("paddedWidth is 3 but must be at least width, 4")},
      {"height × paddedWidth overflows", isDots,
       [](Call& c) {
         c.width = 1;
         c.height = 65536;
         c.first.assign(65536, 0);
         c.paddedWidth = 65536;
       },
       kIae, fixed("height × paddedWidth is 4294967296, more than an array can hold")},
      {"length -1", isPacking, [](Call& c) { c.length = -1; }, kIae,
       fixed("length is -1; it must be 0 or more")},
      {"length past the end of dots", isPacking,
       [](Call& c) { c.length = static_cast<int32_t>(c.dots.size()) + 1; }, kIae,
       [](const Method&) { return std::string("dots holds 12 elements but length is 13"); }},
      {"radius -1", isEnhance, [](Call& c) { c.radius = -1; }, kIae,
       fixed("radius is -1; it must be 0 or more")},
      {"radius INT_MIN", isEnhance, [](Call& c) { c.radius = INT_MIN; }, kIae,
       fixed("radius is -2147483648; it must be 0 or more")},
  };
  return bad;
}

TEST(Frames, EveryMethodHasAnEntryPointOfItsOwn) {
  // The identity tests below pick methods by entry point: none may be missing or shared.
  const auto& methods = allMethods();
  for (size_t i = 0; i < methods.size(); ++i) {
    SCOPED_TRACE(methods[i].name);
    EXPECT_NE(methods[i].entry, nullptr);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(methods[i].entry, methods[j].entry) << methods[j].name;
  }
}

TEST(Frames, BadArgumentsThrowAndChangeNothing) {
  for (const Bad& b : badArguments()) {
    int methods = 0;
    for (const Method& m : allMethods()) methods += b.applies(m) ? 1 : 0;
    EXPECT_GT(methods, 0) << b.what << " applies to no method";
  }
  for (const Method& m : allMethods()) {
    for (const Bad& b : badArguments()) {
      if (!b.applies(m)) continue;
      for (BufferMode mode : kModes) {
        SCOPED_TRACE(m.name + ": " + b.what + ", " + modeName(mode));
        Call call = m.example(4, 3, 9);
        if (isPacking(m)) call.dots.resize(12);
        b.spoil(call);
        FakeVm vm(mode);
        const Outcome got = m.run(vm, call);
        EXPECT_TRUE(got.resultNull);
        EXPECT_EQ(vm.pendingClass(), b.exception);
        EXPECT_EQ(vm.pendingMessage(), b.message(m));
        EXPECT_TRUE(got == untouched(call));
        EXPECT_TRUE(vm.bufferLog().empty()) << "no buffer may be taken before the checks";
        expectClean(vm);
      }
    }
  }
}

TEST(Frames, HugeRadiusIsNoErrorAndHandlesNoPixel) {
  for (const Method& m : allMethods()) {
    if (!isEnhance(m)) continue;
    for (int32_t radius : {5, 1 << 20, INT_MAX}) {
      SCOPED_TRACE(m.name + " radius " + std::to_string(radius));
      Call call = m.example(9, 7, 4);
      call.radius = radius;
      FakeVm vm(BufferMode::kCopies);
      const Outcome got = m.run(vm, call);
      EXPECT_FALSE(vm.exceptionPending()) << vm.pendingMessage();
      EXPECT_EQ(got.intResult, call.second);
      EXPECT_EQ(got.second, call.second);
      EXPECT_EQ(got.first, call.first);
      expectClean(vm);
    }
  }
}

// The VM refuses a call's n-th request: -1 the result array, 0 and up each element buffer.
void refuse(FakeVm& vm, int n) {
  if (n < 0) {
    vm.failCreation(0);
  } else {
    vm.failAcquisition(n);
  }
}

TEST(Frames, AVmOutOfMemoryLeavesEverythingAsItWas) {
  for (const Method& m : allMethods()) {
    const size_t acquisitions = m.bufferLog.size() / 2;
    for (BufferMode mode : kModes) {
      for (int n = -1; n < static_cast<int>(acquisitions); ++n) {
        SCOPED_TRACE(m.name + " failure " + std::to_string(n) + " " + modeName(mode));
        const Call call = m.example(6, 5, 2);
        FakeVm vm(mode);
        refuse(vm, n);
        const Outcome got = m.run(vm, call);
        EXPECT_TRUE(got.resultNull);
        EXPECT_EQ(vm.pendingClass(), "java/lang/OutOfMemoryError");
        EXPECT_TRUE(got == untouched(call));
        expectClean(vm);
        // Whatever was taken went back without a copy.
        for (const std::string& line : vm.bufferLog()) {
          if (line.rfind("release ", 0) == 0) {
            EXPECT_NE(line.find(" abort"), std::string::npos) << line;
          }
        }
      }
    }
  }
}

// The parameter whose elements the n-th acquisition of a successful call takes.
std::string acquiredName(const Method& m, size_t n) {
  size_t seen = 0;
  for (const std::string& line : m.bufferLog) {
    if (line.rfind("get ", 0) != 0) continue;
    if (seen++ != n) continue;
    // "get critical NAME"; the result array is named for what it is.
    const std::string name = line.substr(std::string("get critical ").size());
    return name == "result0" ? "the result" : name;
  }
  ADD_FAILURE() << m.name << " takes no buffer " << n;
  return "";
}

// The result array a call asks for, as the VM sees it.
std::string resultOf(const Method& m, const Call& c) {
  if (isDots(m)) return std::to_string(c.height * c.paddedWidth) + " bytes";
  if (isPacking(m)) return std::to_string(c.length) + " bytes";
  return std::to_string(c.width * c.height) + " ints";
}

// Each call site a VM may refuse, in turn: the result array, then each element buffer. A VM
// that leaves its own exception keeps it; one that returns null with none pending (HotSpot's
// element copies) gets OutOfMemoryError naming what it refused. Either way nothing changes.
TEST(Frames, EveryRefusedResultOrBufferEndsInOutOfMemoryErrorWithNothingChanged) {
  for (const Method& m : allMethods()) {
    const size_t acquisitions = m.bufferLog.size() / 2;
    for (BufferMode mode : kModes) {
      for (bool vmThrows : {true, false}) {
        for (int n = -1; n < static_cast<int>(acquisitions); ++n) {
          SCOPED_TRACE(m.name + (n < 0 ? " result" : " buffer " + std::to_string(n)) + " refused " +
                       (vmThrows ? "with" : "without") + " an exception, " + modeName(mode));
          const Call call = m.example(7, 5, 4);
          FakeVm vm(mode);
          vm.failWithException(vmThrows);
          refuse(vm, n);
          const Outcome got = m.run(vm, call);
          EXPECT_TRUE(got.resultNull);
          EXPECT_EQ(vm.pendingClass(), "java/lang/OutOfMemoryError");
          std::string message;
          if (vmThrows) {
            message = n < 0 ? "fake: no array" : "fake: no buffer";
          } else if (n < 0) {
            message = "no memory for a result of " + resultOf(m, call);
          } else {
            message = "no memory for the elements of " + acquiredName(m, static_cast<size_t>(n));
          }
          EXPECT_EQ(vm.pendingMessage(), message);
          EXPECT_TRUE(got == untouched(call));
          expectClean(vm);
          // Nothing was called after the refusal but the frame's own throw and the releases.
          bool refused = false;
          for (const std::string& line : vm.log()) {
            if (line.size() > 7 && line.compare(line.size() - 7, 7, " failed") == 0) {
              refused = true;
              continue;
            }
            if (!refused) continue;
            EXPECT_TRUE(line.rfind("release ", 0) == 0 || line.rfind("throw ", 0) == 0) << line;
            if (line.rfind("release ", 0) == 0) {
              EXPECT_NE(line.find(" abort"), std::string::npos) << line;
            }
          }
          EXPECT_TRUE(refused);
        }
      }
    }
  }
}

TEST(Frames, GrayInTheArraysOwnStorageReadsEveryPixelBeforeWritingIt) {
  // Own storage: both buffers of convertGray are the one array; the result must still be the
  // gray of the original picture, in the array and in the result.
  for (const Method& m : allMethods()) {
    if (!m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertGray)) continue;
    const Call call = m.example(31, 17, 8);
    FakeVm vm(BufferMode::kOwnStorage);
    const Outcome got = m.run(vm, call);
    EXPECT_TRUE(got == m.direct(call));
    EXPECT_EQ(got.first, got.intResult);
  }
}

// The frame's table holds Frame::kMaxBuffers buffers. Asked for one more, of either kind, it
// takes nothing, gives back the ones it holds without a copy and only then throws.
TEST(Frames, ABufferPastTheTableIsRefusedAndTheHeldOnesGoBackUnchanged) {
  using kesta::jni::Frame;
  for (BufferMode mode : kModes) {
    for (bool bytes : {false, true}) {
      SCOPED_TRACE(std::string(bytes ? "byte" : "int") + " buffer, " + modeName(mode));
      FakeVm vm(mode);
      const std::vector<int32_t> picture =
          kesta::test::makePicture(kesta::test::Kind::kOpaque, 4, 3, 1);
      std::vector<jintArray> arrays;
      std::vector<std::string> expectedLog;
      for (int i = 0; i < Frame::kMaxBuffers; ++i) {
        arrays.push_back(vm.intArray("held" + std::to_string(i), picture));
        expectedLog.push_back("get critical held" + std::to_string(i));
      }
      jintArray extraInts = vm.intArray("extra", picture);
      jbyteArray extraBytes = vm.byteArray("extra", {1, 0, 1});
      {
        Frame frame(vm.env());
        for (jintArray a : arrays) {
          jint* elements = frame.ints(a, "held", kesta::jni::Access::kWrite);
          ASSERT_NE(elements, nullptr);
          // A copy's change must not reach the array; own storage is the array itself.
          if (mode == BufferMode::kCopies) elements[0] = 0x12345678;
        }
        const void* extra = bytes
                                ? static_cast<const void*>(
                                      frame.bytes(extraBytes, "extra", kesta::jni::Access::kRead))
                                : static_cast<const void*>(
                                      frame.ints(extraInts, "extra", kesta::jni::Access::kRead));
        EXPECT_EQ(extra, nullptr);
        EXPECT_EQ(vm.pendingClass(), "java/lang/IllegalStateException");
        EXPECT_EQ(vm.pendingMessage(), "a frame holds at most " +
                                           std::to_string(Frame::kMaxBuffers) +
                                           " element buffers");
      }
      for (int i = 0; i < Frame::kMaxBuffers; ++i) {
        expectedLog.push_back("release critical held" + std::to_string(i) + " abort");
        EXPECT_EQ(vm.ints(arrays[static_cast<size_t>(i)]), picture);
      }
      EXPECT_EQ(vm.bufferLog(), expectedLog);
      expectClean(vm);
    }
  }
}

}  // namespace

namespace {

// An app may pass one array as both pictures. Whatever the values, the call must stay inside
// the array and give every buffer back, in both buffer modes.
TEST(Frames, OneArrayAsBothPicturesStaysInBounds) {
  using kesta::test::makePicture;
  const int width = 23, height = 19;
  for (BufferMode mode : kModes) {
    for (int method = 0; method < 4; ++method) {
      SCOPED_TRACE(std::to_string(method) + " " + modeName(mode));
      FakeVm vm(mode);
      jintArray a = vm.intArray("pixels", makePicture(kesta::test::Kind::kOpaque, width, height, 5));
      JNIEnv* env = vm.env();
      jintArray r = nullptr;
      switch (method) {
        case 0:
          r = Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertStrokeByArr(env, nullptr, a, a, width,
                                                                           height, JNI_TRUE);
          break;
        case 1:
          r = Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSketch(env, nullptr, a, a, width,
                                                                      height);
          break;
        case 2:
          r = Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance(env, nullptr, a, a, width,
                                                                    height, 3, 4);
          break;
        default:
          r = Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance(env, nullptr, a, a, width,
                                                                     height, 3, 4);
          break;
      }
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(vm.ints(r).size(), static_cast<size_t>(width * height));
      EXPECT_FALSE(vm.exceptionPending());
      expectClean(vm);
    }
  }
}

}  // namespace

namespace {

// The fake's own checks, which the frame tests rely on to see a JNI call in the wrong place:
// each misuse must be noted.
TEST(FakeJni, NotesCallsFromOtherThreadsAndInsideTheCriticalRegion) {
  const struct {
    const char* what;
    std::function<void(FakeVm&, JNIEnv*, jintArray)> misuse;
  } cases[] = {
      {"a call from a worker thread",
       [](FakeVm&, JNIEnv* env, jintArray a) {
         std::thread([&] { env->GetArrayLength(a); }).join();
       }},
      {"an array created inside the critical region",
       [](FakeVm&, JNIEnv* env, jintArray a) {
         void* p = env->GetPrimitiveArrayCritical(a, nullptr);
         env->NewIntArray(3);
         env->ReleasePrimitiveArrayCritical(a, p, 0);
       }},
      {"an exception test inside the critical region",
       [](FakeVm&, JNIEnv* env, jintArray a) {
         void* p = env->GetPrimitiveArrayCritical(a, nullptr);
         env->ExceptionCheck();
         env->ReleasePrimitiveArrayCritical(a, p, JNI_ABORT);
       }},
      {"a throw inside the critical region",
       [](FakeVm&, JNIEnv* env, jintArray a) {
         void* p = env->GetPrimitiveArrayCritical(a, nullptr);
         env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "x");
         env->ReleasePrimitiveArrayCritical(a, p, JNI_ABORT);
       }},
      {"critical storage given back as an element buffer",
       [](FakeVm&, JNIEnv* env, jintArray a) {
         void* p = env->GetPrimitiveArrayCritical(a, nullptr);
         env->ReleaseIntArrayElements(a, static_cast<jint*>(p), 0);
       }},
  };
  for (const auto& c : cases) {
    for (BufferMode mode : kModes) {
      SCOPED_TRACE(std::string(c.what) + ", " + modeName(mode));
      FakeVm vm(mode);
      jintArray a = vm.intArray("pixels", {1, 2, 3});
      c.misuse(vm, vm.env(), a);
      EXPECT_FALSE(vm.violations().empty());
    }
  }
  // And the same calls in their places are clean: critical pairs nested, then the others.
  for (BufferMode mode : kModes) {
    FakeVm vm(mode);
    JNIEnv* env = vm.env();
    jintArray a = vm.intArray("a", {1, 2, 3});
    jintArray b = vm.intArray("b", {4, 5, 6});
    env->GetArrayLength(a);
    jintArray r = env->NewIntArray(3);
    auto* pa = static_cast<jint*>(env->GetPrimitiveArrayCritical(a, nullptr));
    void* pb = env->GetPrimitiveArrayCritical(b, nullptr);
    auto* pr = static_cast<jint*>(env->GetPrimitiveArrayCritical(r, nullptr));
    pr[1] = pa[2];
    env->ReleasePrimitiveArrayCritical(a, pa, JNI_ABORT);
    env->ReleasePrimitiveArrayCritical(b, pb, JNI_ABORT);
    env->ReleasePrimitiveArrayCritical(r, pr, 0);
    env->ExceptionCheck();
    EXPECT_EQ(vm.ints(r), (std::vector<int32_t>{0, 3, 0}));
    expectClean(vm);
  }
}

}  // namespace
