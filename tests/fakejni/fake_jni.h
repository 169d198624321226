// A JNI environment of our own over plain arrays, for testing the frames without a VM.
//
// It hands out element buffers in one of two ways, as real VMs do: as fresh copies (written
// back on release with mode 0 or JNI_COMMIT) or as the array's own storage. It logs every
// acquisition, release, array creation and region copy in order, can make the n-th acquisition
// or creation fail, with OutOfMemoryError pending or silently (null and no exception, as
// HotSpot's element copies fail), and notes every breach of the JNI rules it can
// see (a call other than a release while an exception is pending, a buffer released twice or
// never, a region copy out of bounds).
#pragma once

#include <jni.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesta::test {

enum class BufferMode { kCopies, kOwnStorage };

class FakeVm {
 public:
  explicit FakeVm(BufferMode mode);
  ~FakeVm();
  FakeVm(const FakeVm&) = delete;
  FakeVm& operator=(const FakeVm&) = delete;

  JNIEnv* env() { return &env_.env; }
  BufferMode mode() const { return mode_; }

  // Arrays; `name` is used in the log ("get pixels", "release pixels 0").
  jintArray intArray(const std::string& name, std::vector<int32_t> values);
  jbyteArray byteArray(const std::string& name, std::vector<int8_t> values);
  std::vector<int32_t> ints(jarray array) const;
  std::vector<int8_t> bytes(jarray array) const;

  // What happened, in order: "length NAME", "new int[N]", "new byte[N]", "get NAME",
  // "release NAME MODE" (MODE 0, commit or abort), "set result N", "throw CLASS: MESSAGE".
  const std::vector<std::string>& log() const { return log_; }
  // Only the acquisitions and releases.
  std::vector<std::string> bufferLog() const;
  const std::vector<std::string>& violations() const { return violations_; }
  int outstandingBuffers() const;

  bool exceptionPending() const { return !pendingClass_.empty(); }
  const std::string& pendingClass() const { return pendingClass_; }
  const std::string& pendingMessage() const { return pendingMessage_; }
  void clearException();

  // Make the n-th (0-based) call of a kind fail, with OutOfMemoryError pending.
  void failAcquisition(int n) { failAcquisition_ = n; }
  void failCreation(int n) { failCreation_ = n; }
  // Whether those failures leave OutOfMemoryError pending (the default) or just return null.
  void failWithException(bool pending) { failWithException_ = pending; }

 private:
  struct Array;
  struct Buffer {
    Array* array;
    void* elements;
    bool released;
  };
  struct Env {
    JNIEnv env;  // first member: a JNIEnv* is also an Env*
    FakeVm* vm;
  };

  static FakeVm* of(JNIEnv* env) { return reinterpret_cast<Env*>(env)->vm; }
  static Array* arrayOf(jarray array) { return reinterpret_cast<Array*>(array); }
  Array* newArray(const std::string& name, bool isBytes, size_t length);
  void checkNotPending(const char* call);
  void* acquire(jarray array, bool isBytes);
  void release(jarray array, void* elements, jint mode, bool isBytes);
  void throwNew(const std::string& className, const std::string& message);

  // The JNI functions the frames may call.
  static jsize JNICALL GetArrayLength(JNIEnv* env, jarray array);
  static jintArray JNICALL NewIntArray(JNIEnv* env, jsize length);
  static jbyteArray JNICALL NewByteArray(JNIEnv* env, jsize length);
  static jint* JNICALL GetIntArrayElements(JNIEnv* env, jintArray array, jboolean* isCopy);
  static jbyte* JNICALL GetByteArrayElements(JNIEnv* env, jbyteArray array, jboolean* isCopy);
  static void JNICALL ReleaseIntArrayElements(JNIEnv* env, jintArray array, jint* elems,
                                              jint mode);
  static void JNICALL ReleaseByteArrayElements(JNIEnv* env, jbyteArray array, jbyte* elems,
                                               jint mode);
  static void JNICALL SetIntArrayRegion(JNIEnv* env, jintArray array, jsize start, jsize len,
                                        const jint* buf);
  static void JNICALL SetByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize len,
                                         const jbyte* buf);
  static jclass JNICALL FindClass(JNIEnv* env, const char* name);
  static jint JNICALL ThrowNew(JNIEnv* env, jclass clazz, const char* message);
  static void JNICALL DeleteLocalRef(JNIEnv* env, jobject obj);
  static jboolean JNICALL ExceptionCheck(JNIEnv* env);

  BufferMode mode_;
  JNINativeInterface_ table_;
  Env env_;
  std::vector<std::unique_ptr<Array>> arrays_;
  std::vector<std::unique_ptr<std::string>> classes_;
  std::vector<Buffer> buffers_;
  std::vector<std::string> log_;
  std::vector<std::string> violations_;
  std::string pendingClass_;
  std::string pendingMessage_;
  int acquisitions_ = 0;
  int creations_ = 0;
  int failAcquisition_ = -1;
  int failCreation_ = -1;
  bool failWithException_ = true;
  int resultCount_ = 0;
};

}  // namespace kesta::test
