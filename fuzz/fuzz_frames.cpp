// Every native method through the fake JNI environment, with fuzzer-chosen array lengths
// (null included), sizes (negative, overflowing, far beyond the arrays), radius, gain, padding
// and packing length, in both buffer modes, and now and then with the VM out of memory.
//
// A call the arguments allow must give exactly what the core gives on plain memory, with the
// frame's buffer order. A call they do not allow must throw the right exception (naming a null
// array when that is the fault), return null, touch no element buffer and leave every array as
// it was. The sanitizers see any access past an array: the fake's arrays have no slack.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "jni/bitmap_jni.h"
#include "tests/fakejni/fake_jni.h"
#include "tests/support/methods.h"

namespace {

using kesta::fuzz::fail;
using kesta::test::BufferMode;
using kesta::test::Call;
using kesta::test::FakeVm;
using kesta::test::Method;
using kesta::test::Outcome;

// Calls the arguments allow but that take long for nothing (0 × 2^31 pixels walks 2^31 empty
// rows) are not run; they say nothing about memory safety that a small one does not.
constexpr int64_t kMaxSide = 4096;
constexpr int64_t kMaxBytes = 1 << 20;
// Arrays of about the length the sizes need, up to this many elements; past it, and now and
// then below it, a short array of any length up to kShortArray.
constexpr int64_t kNearNeedLimit = 1 << 14;
constexpr size_t kShortArray = 64;
// Dot arrays for the packer: up to a little more than one row of an 80 mm printer (576 dots).
constexpr size_t kMaxDots = 600;

int32_t sizeParam(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0: return -1;
    case 1: return INT32_MIN;
    case 2: return INT32_MAX;
    case 3: return 46341;  // its square just overflows
    case 4: return 65536;
    case 5: return in.ConsumeIntegral<int32_t>();
    default: return in.ConsumeIntegralInRange<int32_t>(0, 40);
  }
}

int32_t radiusParam(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 11)) {
    case 0: return -1;
    case 1: return INT32_MIN;
    case 2: return INT32_MAX;
    case 3: return 1 << 20;
    case 4: return in.ConsumeIntegral<int32_t>();
    default: return in.ConsumeIntegralInRange<int32_t>(0, 12);
  }
}

int32_t gainParam(FuzzedDataProvider& in) {
  static const int32_t kGains[] = {-1, 0, 1, 2, 4, 10, 1000, INT32_MIN, INT32_MAX};
  const size_t k = in.ConsumeIntegralInRange<size_t>(0, sizeof kGains / sizeof kGains[0]);
  return k < sizeof kGains / sizeof kGains[0] ? kGains[k] : in.ConsumeIntegral<int32_t>();
}

// An array length around what the sizes need (one short, exact, longer), or anything small.
size_t arrayLength(FuzzedDataProvider& in, int64_t need) {
  if (need >= 0 && need <= kNearNeedLimit && in.ConsumeIntegralInRange<int>(0, 3) != 0) {
    const int64_t len = need + in.ConsumeIntegralInRange<int64_t>(-2, 3);
    return static_cast<size_t>(len < 0 ? 0 : len);
  }
  return in.ConsumeIntegralInRange<size_t>(0, kShortArray);
}

std::vector<int32_t> words(FuzzedDataProvider& in, size_t n) {
  std::vector<int32_t> w = kesta::fuzz::picture(in, static_cast<int>(n), n > 0 ? 1 : 0);
  w.resize(n);
  return w;
}

int acquisitionsOf(const Method& m) {
  int n = 0;
  for (const auto& e : m.bufferLog) n += e.rfind("get ", 0) == 0 ? 1 : 0;
  return n;
}

bool isPacking(const Method& m) {
  return m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_createRawMonochromeData);
}

void checkClean(FakeVm& vm) {
  if (!vm.violations().empty()) {
    std::fprintf(stderr, "JNI rule broken: %s\n", vm.violations().front().c_str());
    fail("JNI rules");
  }
  if (vm.outstandingBuffers() != 0) fail("a buffer was never released");
}

void checkUnchanged(const Call& c, const Method& m, const Outcome& o) {
  if (isPacking(m)) {
    if (!c.firstNull && o.dots != c.dots) fail("dots changed by a rejected call");
    return;
  }
  if (!c.firstNull && o.first != c.first) fail("first array changed by a rejected call");
  if (m.intArrays == 2 && !c.secondNull && o.second != c.second) {
    fail("second array changed by a rejected call");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::vector<Method>& methods = kesta::test::allMethods();
  const Method& m = methods[in.ConsumeIntegralInRange<size_t>(0, methods.size() - 1)];
  const int oom = in.ConsumeIntegralInRange<int>(0, 7);  // 1..3: a VM call fails

  Call c;
  c.width = sizeParam(in);
  c.height = sizeParam(in);
  c.radius = radiusParam(in);
  c.maxGain = gainParam(in);
  c.brightStrokes = in.ConsumeBool();
  if (in.ConsumeIntegralInRange<int>(0, 4) == 0) {
    c.paddedWidth = sizeParam(in);
  } else {
    const int64_t p = int64_t{c.width} + in.ConsumeIntegralInRange<int64_t>(-2, 17);
    c.paddedWidth = static_cast<int32_t>(p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : p);
  }
  c.firstNull = in.ConsumeIntegralInRange<int>(0, 15) == 0;
  c.secondNull = in.ConsumeIntegralInRange<int>(0, 15) == 0;

  const int64_t w = c.width;
  const int64_t h = c.height;
  const int64_t count = w * h;
  const bool sizesBad = w < 0 || h < 0 || count > INT32_MAX;
  bool nullFault = false;
  bool argFault = false;
  int64_t work = sizesBad ? 0 : count;
  if (isPacking(m)) {
    const size_t dotsLength = in.ConsumeIntegralInRange<size_t>(0, kMaxDots);
    c.length = in.ConsumeIntegralInRange<int>(0, 3) == 0
                   ? sizeParam(in)
                   : static_cast<int32_t>(dotsLength) + in.ConsumeIntegralInRange<int32_t>(-3, 3);
    std::vector<uint8_t> raw = in.ConsumeBytes<uint8_t>(dotsLength);
    raw.resize(dotsLength, 1);
    c.dots.assign(raw.begin(), raw.end());
    for (auto& d : c.dots) d = (d & 0x80) ? d : static_cast<int8_t>(d & 1);
    nullFault = c.firstNull;
    argFault = c.length < 0 || static_cast<int64_t>(c.length) > static_cast<int64_t>(c.dots.size());
    work = c.length;
  } else {
    c.first = words(in, arrayLength(in, count));
    if (m.intArrays == 2) c.second = words(in, arrayLength(in, count));
    if (m.intArrays == 1) c.secondNull = false;
    nullFault = c.firstNull || c.secondNull;
    argFault = sizesBad || (!c.firstNull && static_cast<int64_t>(c.first.size()) < count) ||
               (m.intArrays == 2 && !c.secondNull && static_cast<int64_t>(c.second.size()) < count);
    if (m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance) ||
        m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance)) {
      argFault = argFault || c.radius < 0;
    }
    if (m.is(&Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertArgbToGrayscale)) {
      const int64_t bytes = h * static_cast<int64_t>(c.paddedWidth);
      argFault = argFault || c.paddedWidth < c.width || bytes > INT32_MAX;
      if (!sizesBad && bytes > kMaxBytes && !argFault && !nullFault) return 0;
    }
    if (!nullFault && !argFault && (w > kMaxSide || h > kMaxSide)) return 0;
  }
  if (!nullFault && !argFault && work > kMaxBytes) return 0;
  const bool valid = !nullFault && !argFault;

  Outcome outcomes[2];
  for (int k = 0; k < 2; ++k) {
    FakeVm vm(k == 0 ? BufferMode::kCopies : BufferMode::kOwnStorage);
    bool oomExpected = false;
    if (valid && oom == 1) {
      vm.failCreation(0);
      oomExpected = true;
    } else if (valid && (oom == 2 || oom == 3)) {
      vm.failAcquisition(oom - 2);
      oomExpected = oom - 2 < acquisitionsOf(m);
    }
    const Outcome o = m.run(vm, c);
    checkClean(vm);
    if (valid && !oomExpected) {
      if (vm.exceptionPending()) {
        std::fprintf(stderr, "%s: %s: %s\n", m.name.c_str(), vm.pendingClass().c_str(),
                     vm.pendingMessage().c_str());
        fail("a valid call threw");
      }
      if (o.resultNull) fail("a valid call returned null");
      if (!(o == m.direct(c))) fail("frame result differs from the core's");
      if (vm.bufferLog() != m.bufferLog) fail("buffer order");
    } else {
      if (!o.resultNull) fail("a rejected call returned an array");
      if (!vm.exceptionPending()) fail("a rejected call threw nothing");
      const std::string& cls = vm.pendingClass();
      const std::string& msg = vm.pendingMessage();
      bool right;
      if (oomExpected) {
        right = cls == "java/lang/OutOfMemoryError";
      } else {
        const bool npe = cls == "java/lang/NullPointerException";
        const bool iae = cls == "java/lang/IllegalArgumentException";
        right = (npe && nullFault) || (iae && argFault);
        if (npe && right) {
          const bool named =
              (c.firstNull && msg.find(m.firstName) != std::string::npos) ||
              (m.intArrays == 2 && c.secondNull && msg.find(m.secondName) != std::string::npos);
          if (!named) fail("NullPointerException does not name the null array");
        }
        // Nothing may be acquired or created once an argument is known to be bad.
        if (!vm.bufferLog().empty()) fail("a rejected call took an element buffer");
        for (const auto& e : vm.log()) {
          if (e.rfind("new ", 0) == 0) fail("a rejected call created an array");
        }
      }
      if (!right) {
        std::fprintf(stderr, "%s: threw %s: %s (null fault %d, argument fault %d)\n",
                     m.name.c_str(), cls.c_str(), msg.c_str(), nullFault, argFault);
        fail("wrong exception");
      }
      if (msg.empty()) fail("exception without a message");
      // An argument error says which numbers disagree.
      if (cls == "java/lang/IllegalArgumentException" &&
          msg.find_first_of("0123456789") == std::string::npos) {
        fail("IllegalArgumentException without the numbers");
      }
      checkUnchanged(c, m, o);
    }
    outcomes[k] = o;
  }
  if (!(outcomes[0] == outcomes[1])) fail("the two buffer modes differ");
  return 0;
}
