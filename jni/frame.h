// The one frame that every native method of BitmapJniUtil follows.
//
// Order of a call: check every argument (before any element is touched), create the result
// array, take the storage of the caller's arrays in the method's order and then of the result,
// run the filter, which writes the result into the caller's array and the result at once, and
// give the storage back in the order it was taken. Creating the result before the filter runs
// means a failed allocation can never leave a half-written picture behind: on any failure the
// storage goes back with JNI_ABORT and the caller's arrays are as they were.
//
// Storage is taken with GetPrimitiveArrayCritical, which lends the array's own elements where
// the VM can (HotSpot and ART do): no copy in, no copy out, so the bands write their rows into
// the arrays the caller gets, in parallel, while they are in cache (docs/design.md). Between the
// first critical acquisition and the last release the frame makes no other JNI call: every
// check and the result's creation come first, and on a failure the storage goes back before
// the exception is thrown.
//
// A failed check throws NullPointerException or IllegalArgumentException naming the parameter
// and the numbers. A result or storage the VM cannot hand out leaves the VM's exception
// pending, or, where the VM returns null with none pending, throws OutOfMemoryError naming what
// could not be had (after giving back what was lent). Either way the method returns null. The
// checks need no frame: they run before anything is taken.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

namespace kesta::jni {

// How a buffer goes back: one the filter only read is released with JNI_ABORT (no copy back,
// and a change made to the array elsewhere meanwhile is not overwritten).
enum class Access { kRead, kWrite };

// Argument checks. Each returns false with a Java exception pending.
bool nonNull(JNIEnv* env, jarray array, const char* name);
bool nonNegative(JNIEnv* env, jint value, const char* name);
// `*product` = a * b, or an IllegalArgumentException when it leaves 32 bits.
bool product(JNIEnv* env, jint a, const char* aName, jint b, const char* bName, jint* product);
// The array holds at least `need` elements; `needWhat` names the size, e.g. "width × height".
bool holds(JNIEnv* env, jarray array, const char* name, jint need, const char* needWhat);
bool atLeast(JNIEnv* env, jint value, const char* name, jint bound, const char* boundName);
bool atMost(JNIEnv* env, jint value, const char* name, jint bound, const char* boundWhat);
// A picture argument: non-null array, sizes >= 0 whose product fits in `*count`, and at least
// that many elements. A second picture of the same size needs only nonNull and holds.
bool picture(JNIEnv* env, jintArray pixels, const char* name, jint width, jint height,
             jint* count);

class Frame {
 public:
  // The two-picture methods take one buffer of each picture and one of the result; no method
  // takes more. A frame asked for more throws IllegalStateException instead of taking it.
  static constexpr int kMaxBuffers = 3;

  explicit Frame(JNIEnv* env) noexcept : env_(env) {}
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Results and buffers; each returns null with an exception pending when the VM cannot (or,
  // for a buffer past kMaxBuffers, when the frame cannot hold it). Create the result before
  // taking any buffer. A buffer that cannot be had gives back the ones held first. `name` is
  // the parameter's, for the message.
  jintArray newInts(jsize length);
  jbyteArray newBytes(jsize length);
  jint* ints(jintArray array, const char* name, Access access);
  jbyte* bytes(jbyteArray array, const char* name, Access access);

  // Releases every buffer in acquisition order (mode 0 for those written, so a copy is written
  // back) and returns `result`, which the filter has filled through its buffer.
  jintArray finish(jintArray result);
  jbyteArray finish(jbyteArray result);

  // The filter could not get its working memory: gives the buffers back unchanged, then throws
  // OutOfMemoryError.
  void outOfMemory(const char* what);

 private:
  struct Held {
    jarray array;
    void* elements;
    Access access;
  };

  // The storage of `array`, held until the frame releases it; null with an exception pending,
  // and nothing held any more, when it cannot be had.
  void* lend(jarray array, const char* name, Access access);
  // After a VM call returned null: OutOfMemoryError naming what could not be had (`format`
  // and its arguments, as printf) unless the VM left an exception pending. Nothing may be held.
  __attribute__((format(printf, 2, 3))) void refused(const char* format, ...);
  void releaseAll(bool failed);

  JNIEnv* env_;
  Held held_[kMaxBuffers] = {};
  int heldCount_ = 0;
};

}  // namespace kesta::jni
