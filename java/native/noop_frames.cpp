// Frames of the same shape as the library's, with no filter: what a call costs the VM alone
// (argument checks, acquiring and releasing element buffers, the result array and its copy).
// The benchmark subtracts these from the real methods. Also one call that breaks a JNI rule on
// purpose, so the test runs can prove that they notice -Xcheck:jni warnings.
#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
  jint* buffer = env->GetIntArrayElements(pixels, nullptr);
  if (buffer == nullptr) return nullptr;
  env->SetIntArrayRegion(result, 0, count, buffer);
  env->ReleaseIntArrayElements(pixels, buffer, 0);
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
  jint* a = env->GetIntArrayElements(first, nullptr);
  if (a == nullptr) return nullptr;
  jint* b = env->GetIntArrayElements(second, nullptr);
  if (b == nullptr) {
    env->ReleaseIntArrayElements(first, a, JNI_ABORT);
    return nullptr;
  }
  env->SetIntArrayRegion(result, 0, count, b);
  env->ReleaseIntArrayElements(first, a, firstWritten ? 0 : JNI_ABORT);
  env->ReleaseIntArrayElements(second, b, 0);
  return result;
}

// int[] in, a heap scratch of `length` bytes out (filled, as the real filters fill it).
JNIEXPORT jbyteArray JNICALL Java_cn_tarnwick_kesta_bench_NoopFrames_intsToBytes(
    JNIEnv* env, jclass, jintArray pixels, jint count, jint length) {
  if (count < 0 || length < 0 || !holds(env, pixels, count)) {
    illegal(env);
    return nullptr;
  }
  jbyteArray result = env->NewByteArray(length);
  if (result == nullptr) return nullptr;
  jint* in = env->GetIntArrayElements(pixels, nullptr);
  if (in == nullptr) return nullptr;
  auto* scratch = static_cast<jbyte*>(std::malloc(static_cast<size_t>(length) + 1));
  if (scratch != nullptr) {
    std::memset(scratch, 1, static_cast<size_t>(length));
    env->SetByteArrayRegion(result, 0, length, scratch);
  }
  env->ReleaseIntArrayElements(pixels, in, JNI_ABORT);
  std::free(scratch);
  return result;
}

JNIEXPORT jbyteArray JNICALL Java_cn_tarnwick_kesta_bench_NoopFrames_bytesToBytes(
    JNIEnv* env, jclass, jbyteArray dots, jint length) {
  if (length < 0 || !holds(env, dots, length)) {
    illegal(env);
    return nullptr;
  }
  jbyteArray result = env->NewByteArray(length);
  if (result == nullptr) return nullptr;
  jbyte* in = env->GetByteArrayElements(dots, nullptr);
  if (in == nullptr) return nullptr;
  auto* scratch = static_cast<jbyte*>(std::malloc(static_cast<size_t>(length) + 1));
  if (scratch != nullptr) {
    std::memset(scratch, 0, static_cast<size_t>(length));
    env->SetByteArrayRegion(result, 0, length, scratch);
  }
  env->ReleaseByteArrayElements(dots, in, JNI_ABORT);
  std::free(scratch);
  return result;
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
