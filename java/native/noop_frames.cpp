// Frames of the same shape as the library's, with no filter: what a call costs the VM alone
// (argument checks, the result array, the arrays' storage lent and given back) and the one
// copy of the result into the new array that the filters write as their second destination.
// The benchmark sets these beside the real methods, and beside the core filters timed alone on
// plain buffers in the same process. Also one call that breaks a JNI rule on purpose, so the
// test runs can prove that they notice -Xcheck:jni warnings.
#include <jni.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "enhance/image_enhance.h"
#include "enhance/word_enhance.h"
#include "filters/point.h"
#include "filters/relief.h"
#include "filters/sketch.h"
#include "filters/strokes.h"
#include "raster/dither.h"
#include "raster/dots.h"

namespace {

bool holds(JNIEnv* env, jarray array, int64_t need) {
  return array != nullptr && need >= 0 && need <= INT32_MAX && env->GetArrayLength(array) >= need;
}

void illegal(JNIEnv* env) {
  jclass type = env->FindClass("java/lang/IllegalArgumentException");
  if (type != nullptr) env->ThrowNew(type, "bad arguments");
}

}  // namespace

extern "C" {

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_bench_NoopFrames_inPlace(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  const int64_t n = static_cast<int64_t>(width) * height;
  if (width < 0 || height < 0 || !holds(env, pixels, n)) {
    illegal(env);
    return nullptr;
  }
  const auto count = static_cast<jsize>(n);
  jintArray result = env->NewIntArray(count);
  if (result == nullptr) return nullptr;
  void* buffer = env->GetPrimitiveArrayCritical(pixels, nullptr);
  if (buffer == nullptr) return nullptr;
  void* out = env->GetPrimitiveArrayCritical(result, nullptr);
  if (out == nullptr) {
    env->ReleasePrimitiveArrayCritical(pixels, buffer, JNI_ABORT);
    return nullptr;
  }
  std::memcpy(out, buffer, static_cast<size_t>(count) * sizeof(jint));
  env->ReleasePrimitiveArrayCritical(pixels, buffer, 0);
  env->ReleasePrimitiveArrayCritical(result, out, 0);
  return result;
}

// Two pictures: the first written back (mode 0) or only read (JNI_ABORT), the second written.
JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_bench_NoopFrames_twoPictures(
    JNIEnv* env, jclass, jintArray first, jintArray second, jint width, jint height,
    jboolean firstWritten) {
  const int64_t n = static_cast<int64_t>(width) * height;
  if (width < 0 || height < 0 || !holds(env, first, n) || !holds(env, second, n)) {
    illegal(env);
    return nullptr;
  }
  const auto count = static_cast<jsize>(n);
  jintArray result = env->NewIntArray(count);
  if (result == nullptr) return nullptr;
  void* a = env->GetPrimitiveArrayCritical(first, nullptr);
  if (a == nullptr) return nullptr;
  void* b = env->GetPrimitiveArrayCritical(second, nullptr);
  void* out = b != nullptr ? env->GetPrimitiveArrayCritical(result, nullptr) : nullptr;
  if (out == nullptr) {
    if (b != nullptr) env->ReleasePrimitiveArrayCritical(second, b, JNI_ABORT);
    env->ReleasePrimitiveArrayCritical(first, a, JNI_ABORT);
    return nullptr;
  }
  std::memcpy(out, b, static_cast<size_t>(count) * sizeof(jint));
  env->ReleasePrimitiveArrayCritical(first, a, firstWritten ? 0 : JNI_ABORT);
  env->ReleasePrimitiveArrayCritical(second, b, 0);
  env->ReleasePrimitiveArrayCritical(result, out, 0);
  return result;
}

// int[] in, `length` bytes written into the result's storage, as the real filters write it.
JNIEXPORT jbyteArray JNICALL Java_cn_tarnwick_kesta_bench_NoopFrames_intsToBytes(
    JNIEnv* env, jclass, jintArray pixels, jint count, jint length) {
  if (count < 0 || length < 0 || !holds(env, pixels, count)) {
    illegal(env);
    return nullptr;
  }
  jbyteArray result = env->NewByteArray(length);
  if (result == nullptr) return nullptr;
  void* in = env->GetPrimitiveArrayCritical(pixels, nullptr);
  if (in == nullptr) return nullptr;
  void* out = env->GetPrimitiveArrayCritical(result, nullptr);
  if (out != nullptr) {
    std::memset(out, 1, static_cast<size_t>(length));
    env->ReleasePrimitiveArrayCritical(result, out, 0);
  }
  env->ReleasePrimitiveArrayCritical(pixels, in, JNI_ABORT);
  return out != nullptr ? result : nullptr;
}

JNIEXPORT jbyteArray JNICALL Java_cn_tarnwick_kesta_bench_NoopFrames_bytesToBytes(
    JNIEnv* env, jclass, jbyteArray dots, jint length) {
  if (length < 0 || !holds(env, dots, length)) {
    illegal(env);
    return nullptr;
  }
  jbyteArray result = env->NewByteArray(length);
  if (result == nullptr) return nullptr;
  void* in = env->GetPrimitiveArrayCritical(dots, nullptr);
  if (in == nullptr) return nullptr;
  void* out = env->GetPrimitiveArrayCritical(result, nullptr);
  if (out != nullptr) {
    std::memset(out, 0, static_cast<size_t>(length));
    env->ReleasePrimitiveArrayCritical(result, out, 0);
  }
  env->ReleasePrimitiveArrayCritical(dots, in, JNI_ABORT);
  return out != nullptr ? result : nullptr;
}

// The core filter alone: median nanoseconds of `reps` runs on plain heap buffers, the inputs
// restored (untimed) before each run. `method` numbers follow JniBench.CORE; the enhancements
// use radius 7 and maxGain 4, the strokes bright strokes, the dots the next multiple of 8.
// Returns -1 when the filter reports that it could not run.
JNIEXPORT jdouble JNICALL Java_cn_tarnwick_kesta_bench_NoopFrames_coreNanos(
    JNIEnv* env, jclass, jint method, jintArray pixels, jint width, jint height, jint reps) {
  const int64_t n64 = static_cast<int64_t>(width) * height;
  if (width < 0 || height < 0 || reps < 1 || !holds(env, pixels, n64)) {
    illegal(env);
    return 0;
  }
  const auto n = static_cast<size_t>(n64);
  const int padded = (width + 7) / 8 * 8;
  const size_t dotCount = static_cast<size_t>(height) * static_cast<size_t>(padded);
  std::vector<int32_t> input(n);
  env->GetIntArrayRegion(pixels, 0, static_cast<jsize>(n), input.data());
  std::vector<int32_t> a(n);
  std::vector<int32_t> b(n);
  std::vector<int8_t> dots(dotCount);
  std::vector<int8_t> packed(dotCount);
  // The packing's input: the dots of the picture as given.
  std::vector<int8_t> dotInput(dotCount);
  kesta::convertArgbToGrayscale(input.data(), width, height, padded, dotInput.data());

  std::vector<double> times;
  for (jint r = 0; r < reps; ++r) {
    std::copy(input.begin(), input.end(), a.begin());
    std::copy(input.begin(), input.end(), b.begin());
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    switch (method) {
      case 0: kesta::convertGray(a.data(), b.data(), width, height); break;
      case 1: kesta::convertSingle(a.data(), width, height); break;
      case 2: kesta::convertInk(a.data(), width, height); break;
      case 3: kesta::convertNegative(a.data(), width, height); break;
      case 4: kesta::convertRelief(a.data(), width, height); break;
      case 5: kesta::convertStrokes(a.data(), b.data(), width, height, true); break;
      case 6: ok = kesta::convertSketch(b.data(), a.data(), width, height); break;
      case 7: ok = kesta::wordEnhance(a.data(), b.data(), width, height, 7, 4); break;
      case 8: ok = kesta::imageEnhance(a.data(), b.data(), width, height, 7, 4); break;
      case 9: kesta::doDither(a.data(), width, height); break;
      case 10: kesta::convertArgbToGrayscale(a.data(), width, height, padded, dots.data()); break;
      case 11:
        kesta::createRawMonochromeData(dotInput.data(), static_cast<int>(dotCount), packed.data());
        break;
      default: illegal(env); return 0;
    }
    const auto end = std::chrono::steady_clock::now();
    if (!ok) return -1;
    times.push_back(std::chrono::duration<double, std::nano>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Breaks a rule on purpose: more live local references than the VM's guaranteed capacity,
// which -Xcheck:jni reports as "WARNING: JNI local refs: ...". Returns how many it made.
JNIEXPORT jint JNICALL Java_cn_tarnwick_kesta_bench_NoopFrames_overflowLocalRefs(JNIEnv* env,
                                                                                 jclass,
                                                                                 jint count) {
  jint made = 0;
  for (jint i = 0; i < count; ++i) {
    if (env->NewIntArray(1) == nullptr) break;
    ++made;
  }
  return made;
}

}  // extern "C"
