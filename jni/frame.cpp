/*
 * Checks the arguments of the native methods, creates their result arrays and lends array storage
 * to a filter. The check functions run first and build on one another, each failure leaving one
 * Java exception and a false. A Frame then records every buffer it takes in `held_`, and
 * `heldCount_` says how many are still out. Success leaves through `finish`, failure through
 * `outOfMemory` or a refused request, and all of them empty that list through `releaseAll`.
 */
#include "jni/frame.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "pixel/mirror.h"

namespace kesta::jni {

namespace {

// Room for the longest message: two parameter names, two 64-bit numbers and the words between.
constexpr size_t kMessageSize = 160;
// Room for what could not be had, inside that message.
constexpr size_t kWhatSize = 96;

// Makes ordinary JNI calls, so no critical storage may be held here; the Frame methods call
// `releaseAll` before they reach it.
void throwNew(JNIEnv* env, const char* className, const char* message) {
  jclass type = env->FindClass(className);
  // FindClass leaves its own NoClassDefFoundError pending when it fails.
  if (type != nullptr) {
    env->ThrowNew(type, message);
    env->DeleteLocalRef(type);
  }
}

}  // namespace

bool nonNull(JNIEnv* env, jarray array, const char* name) {
  if (array != nullptr) return true;
  char message[kMessageSize];
  std::snprintf(message, sizeof message, "%s is null", name);
  throwNew(env, "java/lang/NullPointerException", message);
  return false;
}

bool nonNegative(JNIEnv* env, jint value, const char* name) {
  if (value >= 0) return true;
  char message[kMessageSize];
  std::snprintf(message, sizeof message, "%s is %" PRId32 "; it must be 0 or more", name,
                static_cast<int32_t>(value));
  throwNew(env, "java/lang/IllegalArgumentException", message);
  return false;
}

// The product is formed in 64 bits, where two 32-bit factors cannot overflow: 46340 × 46340 =
// 2147395600 passes, 46341 × 46341 = 2147488281 is refused. Only the upper limit is tested, so
// both factors must already be known to be 0 or more. On refusal `*product` is left unwritten.
bool product(JNIEnv* env, jint a, const char* aName, jint b, const char* bName, jint* product) {
  const int64_t p = static_cast<int64_t>(a) * static_cast<int64_t>(b);
  if (p <= INT32_MAX) {
    *product = static_cast<jint>(p);
    return true;
  }
  char message[kMessageSize];
  std::snprintf(message, sizeof message, "%s × %s is %" PRId64 ", more than an array can hold",
                aName, bName, p);
  throwNew(env, "java/lang/IllegalArgumentException", message);
  return false;
}

// `array` must have passed `nonNull` first, because its length is read at once. A longer array is
// accepted.
bool holds(JNIEnv* env, jarray array, const char* name, jint need, const char* needWhat) {
  const jsize length = env->GetArrayLength(array);
  if (length >= need) return true;
  char message[kMessageSize];
  std::snprintf(message, sizeof message, "%s holds %" PRId32 " elements but %s is %" PRId32, name,
                static_cast<int32_t>(length), needWhat, static_cast<int32_t>(need));
  throwNew(env, "java/lang/IllegalArgumentException", message);
  return false;
}

// Equality passes: with a width of 384, a paddedWidth of 384 is accepted and 383 throws.
bool atLeast(JNIEnv* env, jint value, const char* name, jint bound, const char* boundName) {
  if (value >= bound) return true;
  char message[kMessageSize];
  std::snprintf(message, sizeof message, "%s is %" PRId32 " but must be at least %s, %" PRId32,
                name, static_cast<int32_t>(value), boundName, static_cast<int32_t>(bound));
  throwNew(env, "java/lang/IllegalArgumentException", message);
  return false;
}

bool atMost(JNIEnv* env, jint value, const char* name, jint bound, const char* boundWhat) {
  if (value <= bound) return true;
  char message[kMessageSize];
  std::snprintf(message, sizeof message, "%s is %" PRId32 " but %s is %" PRId32, name,
                static_cast<int32_t>(value), boundWhat, static_cast<int32_t>(bound));
  throwNew(env, "java/lang/IllegalArgumentException", message);
  return false;
}

bool picture(JNIEnv* env, jintArray pixels, const char* name, jint width, jint height,
             jint* count) {
  // The order matters: `&&` stops at the first failure, so a second exception is never raised over
  // a pending one, and `*count` is read only after `product` has set it. A 3 × 2 picture needs 6
  // elements; a zero width or height needs none, but still a non-null array.
  return nonNull(env, pixels, name) && nonNegative(env, width, "width") &&
         nonNegative(env, height, "height") &&
         product(env, width, "width", height, "height", count) &&
         holds(env, pixels, name, *count, "width × height");
}

// Does nothing after `finish` or a reported failure, since the count is then 0; it matters when a
// frame is left with buffers still lent.
Frame::~Frame() { releaseAll(true); }

jintArray Frame::newInts(jsize length) {
  jintArray result = env_->NewIntArray(length);
  if (result == nullptr) refused("a result of %" PRId32 " ints", static_cast<int32_t>(length));
  return result;
}

jbyteArray Frame::newBytes(jsize length) {
  jbyteArray result = env_->NewByteArray(length);
  if (result == nullptr) refused("a result of %" PRId32 " bytes", static_cast<int32_t>(length));
  return result;
}

void Frame::refused(const char* format, ...) {
  // The VM's own exception, when it left one, says more than ours could.
  if (env_->ExceptionCheck()) return;
  char what[kWhatSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof what, format, args);
  va_end(args);
  outOfMemory(what);
}

void* Frame::lend(jarray array, const char* name, Access access) {
  // Tested before the array is taken, so a request past the limit neither writes beyond `held_`
  // nor leaves storage that no one would release.
  if (heldCount_ == kMaxBuffers) {
    // Nothing may be thrown while storage is lent.
    releaseAll(true);
    char message[kMessageSize];
    std::snprintf(message, sizeof message, "a frame holds at most %d element buffers",
                  kMaxBuffers);
    throwNew(env_, "java/lang/IllegalStateException", message);
    return nullptr;
  }
  void* elements = env_->GetPrimitiveArrayCritical(array, nullptr);
  if (elements == nullptr) {
    // The storage already lent goes back unchanged before anything else is asked of the VM.
    releaseAll(true);
    refused("the elements of %s", name);
    return nullptr;
  }
  // Recorded only once the storage is really lent, so `releaseAll` never sees a null entry.
  held_[heldCount_++] = Held{array, elements, access};
  return elements;
}

jint* Frame::ints(jintArray array, const char* name, Access access) {
  return static_cast<jint*>(lend(array, name, access));
}

jbyte* Frame::bytes(jbyteArray array, const char* name, Access access) {
  return static_cast<jbyte*>(lend(array, name, access));
}

void Frame::outOfMemory(const char* what) {
  // With nothing held, as when `refused` calls this, the loop has no entries and only the
  // exception follows.
  releaseAll(true);
  char message[kMessageSize];
  std::snprintf(message, sizeof message, "no memory for %s", what);
  throwNew(env_, "java/lang/OutOfMemoryError", message);
}

void Frame::releaseAll(bool failed) {
  for (int i = 0; i < heldCount_; ++i) {
    const Held& h = held_[i];
    // JNI_ABORT drops a copy but cannot undo writes into elements lent directly, so a filter must
    // report failure before it changes a caller's picture.
    const jint mode = (failed || h.access == Access::kRead) ? JNI_ABORT : 0;
    env_->ReleasePrimitiveArrayCritical(h.array, h.elements, mode);
  }
  // Makes a second call harmless: the destructor runs after `finish` too, and storage must not be
  // released twice.
  heldCount_ = 0;
}

jintArray Frame::finish(jintArray result) {
  fenceStreams();  // the filter's streamed stores, before the VM may hand the arrays on
  releaseAll(false);
  return result;
}

jbyteArray Frame::finish(jbyteArray result) {
  fenceStreams();
  releaseAll(false);
  return result;
}

}  // namespace kesta::jni
