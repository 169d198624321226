// The one frame that every native method of BitmapJniUtil follows.
//
// Order of a call: check every argument (before any element is touched), create the result
// array, acquire the element buffers in the method's order, run the filter, copy the result,
// release the buffers in the order they were acquired. Creating the result before the filter
// runs means a failed allocation can never leave a half-written picture behind: on any failure
// the buffers go back with JNI_ABORT and the caller's arrays are as they were.
//
// A failed check throws NullPointerException or IllegalArgumentException naming the parameter
// and the numbers. A result or buffer the VM cannot hand out leaves the VM's exception pending,
// or, where the VM returns null with none pending (HotSpot does, for an element copy it cannot
// allocate), throws OutOfMemoryError naming what could not be had. Either way the method
// returns null. The checks need no frame: they run before anything is taken.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "pixel/scratch.h"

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
  // convertGray takes two buffers of one array and the two-picture methods one of each; no
  // method takes more. A frame asked for more throws IllegalStateException instead of taking it.
  static constexpr int kMaxBuffers = 2;

  explicit Frame(JNIEnv* env) noexcept : env_(env) {}
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Results and buffers; each returns null with an exception pending when the VM cannot (or,
  // for a buffer past kMaxBuffers, when the frame cannot hold it). `name` is the parameter's,
  // for the message.
  jintArray newInts(jsize length);
  jbyteArray newBytes(jsize length);
  jint* ints(jintArray array, const char* name, Access access);
  jbyte* bytes(jbyteArray array, const char* name, Access access);
  // Heap scratch of `size` bytes, freed with the frame; OutOfMemoryError naming `what` when it
  // cannot be had. One per frame: a second request throws IllegalStateException.
  void* scratch(size_t size, const char* what);

  // Copies `length` elements of `from` into `result`, releases every buffer in acquisition
  // order and returns `result`.
  jintArray finish(jintArray result, const jint* from, jsize length);
  jbyteArray finish(jbyteArray result, const jbyte* from, jsize length);

  // The filter could not get its working memory: throws OutOfMemoryError; the destructor then
  // gives the buffers back unchanged.
  void outOfMemory(const char* what);

 private:
  struct Held {
    jarray array;
    void* elements;
    bool isBytes;
    Access access;
  };

  // False, with IllegalStateException pending, when every slot of held_ is taken.
  bool roomForBuffer();
  // After a VM call returned null: OutOfMemoryError naming `what` (or the elements of the
  // parameter `name`) unless the VM left an exception pending.
  void refused(const char* what);
  void refusedElements(const char* name);
  void hold(jarray array, void* elements, bool isBytes, Access access);
  void releaseAll(bool failed);

  JNIEnv* env_;
  Held held_[kMaxBuffers] = {};
  int heldCount_ = 0;
  bool scratchTaken_ = false;
  Scratch scratch_;
};

}  // namespace kesta::jni
