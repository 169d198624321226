/*
 * Fills a JNI function table with static functions that find their FakeVm through the environment
 * pointer and act on arrays held in ordinary heap memory. A jarray or jclass handed to the code
 * under test is a plain pointer to an object this class owns, so handles stay usable until the
 * FakeVm is destroyed. Element buffers go through acquire and release, which share the list of
 * held buffers. Broken rules are mostly recorded and the call carries on, so a test has to read
 * violations() and outstandingBuffers() afterwards; only a table slot without an implementation
 * aborts.
 */
#include "tests/fakejni/fake_jni.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kesta::test {

// The object behind a jarray handle. The length counts elements while the storage is raw bytes, so
// an int array of length 3 occupies 12 bytes.
struct FakeVm::Array {
  std::string name;
  bool isBytes;
  size_t length;
  // Exactly `length` elements (one spare byte for an empty array), so that a sanitizer sees any
  // access past the end, as a Java array has no slack.
  std::unique_ptr<unsigned char[]> storage;
  size_t elementSize() const { return isBytes ? 1 : 4; }
  size_t sizeInBytes() const { return length * elementSize(); }
};

namespace {

// Every slot the frames must not use: reaching one is a test failure, made loud.
void unexpectedCall() {
  std::fprintf(stderr, "fake JNI: a function outside the frames' set was called\n");
  std::abort();
}

// Gives the text that ends a "release" log line. An unknown mode still gets a name here, and
// release records the violation separately.
const char* modeName(jint mode) {
  switch (mode) {
    case 0: return "0";
    case JNI_COMMIT: return "commit";
    case JNI_ABORT: return "abort";
    default: return "bad-mode";
  }
}

}  // namespace

FakeVm::FakeVm(BufferMode mode) : mode_(mode) {
  // The table is treated as a flat run of pointers so that all slots get the aborting function
  // first. The real entries must be assigned after this loop, or it would overwrite them.
  void** slots = reinterpret_cast<void**>(&table_);
  for (size_t i = 0; i < sizeof table_ / sizeof(void*); ++i) {
    slots[i] = reinterpret_cast<void*>(&unexpectedCall);
  }
  table_.GetArrayLength = &FakeVm::GetArrayLength;
  table_.NewIntArray = &FakeVm::NewIntArray;
  table_.NewByteArray = &FakeVm::NewByteArray;
  table_.GetIntArrayElements = &FakeVm::GetIntArrayElements;
  table_.GetByteArrayElements = &FakeVm::GetByteArrayElements;
  table_.ReleaseIntArrayElements = &FakeVm::ReleaseIntArrayElements;
  table_.ReleaseByteArrayElements = &FakeVm::ReleaseByteArrayElements;
  table_.SetIntArrayRegion = &FakeVm::SetIntArrayRegion;
  table_.SetByteArrayRegion = &FakeVm::SetByteArrayRegion;
  table_.FindClass = &FakeVm::FindClass;
  table_.ThrowNew = &FakeVm::ThrowNew;
  table_.DeleteLocalRef = &FakeVm::DeleteLocalRef;
  table_.ExceptionCheck = &FakeVm::ExceptionCheck;
  env_.env.functions = &table_;
  // The static JNI functions receive only a JNIEnv*, and this back pointer is how of() gets from
  // there to the object.
  env_.vm = this;
}

// Copies that were not released still belong to this object and are freed here. With own storage
// the elements point into an Array, which frees them itself, so freeing them here would be a
// double free.
FakeVm::~FakeVm() {
  for (Buffer& b : buffers_) {
    if (!b.released && mode_ == BufferMode::kCopies) std::free(b.elements);
  }
}

// Arrays are held by unique_ptr, so growth of arrays_ moves only the pointers and handles given
// out earlier stay valid.
FakeVm::Array* FakeVm::newArray(const std::string& name, bool isBytes, size_t length) {
  auto array = std::make_unique<Array>();
  array->name = name;
  array->isBytes = isBytes;
  array->length = length;
  // The trailing parentheses zero the storage, matching the zero-filled arrays Java creates.
  array->storage.reset(new unsigned char[array->sizeInBytes() > 0 ? array->sizeInBytes() : 1]());
  arrays_.push_back(std::move(array));
  return arrays_.back().get();
}

jintArray FakeVm::intArray(const std::string& name, std::vector<int32_t> values) {
  Array* a = newArray(name, false, values.size());
  if (!values.empty()) std::memcpy(a->storage.get(), values.data(), a->sizeInBytes());
  return reinterpret_cast<jintArray>(a);
}

jbyteArray FakeVm::byteArray(const std::string& name, std::vector<int8_t> values) {
  Array* a = newArray(name, true, values.size());
  if (!values.empty()) std::memcpy(a->storage.get(), values.data(), a->sizeInBytes());
  return reinterpret_cast<jbyteArray>(a);
}

// Reads the array's storage, not a buffer that is still held. In kCopies mode, writes to a held
// copy show up here only after a release with mode 0 or JNI_COMMIT. The element type is not
// checked, so the handle must be an int array's.
std::vector<int32_t> FakeVm::ints(jarray array) const {
  const Array* a = arrayOf(array);
  std::vector<int32_t> out(a->length);
  if (a->length > 0) std::memcpy(out.data(), a->storage.get(), a->sizeInBytes());
  return out;
}

std::vector<int8_t> FakeVm::bytes(jarray array) const {
  const Array* a = arrayOf(array);
  std::vector<int8_t> out(a->length);
  if (a->length > 0) std::memcpy(out.data(), a->storage.get(), a->sizeInBytes());
  return out;
}

std::vector<std::string> FakeVm::bufferLog() const {
  std::vector<std::string> out;
  for (const std::string& line : log_) {
    // rfind with position 0 is a prefix test. Failed acquisitions, logged as "get NAME failed",
    // pass it too.
    if (line.rfind("get ", 0) == 0 || line.rfind("release ", 0) == 0) out.push_back(line);
  }
  return out;
}

// A buffer released with JNI_COMMIT still counts as held, since that mode leaves it with the
// caller.
int FakeVm::outstandingBuffers() const {
  int n = 0;
  for (const Buffer& b : buffers_) n += b.released ? 0 : 1;
  return n;
}

void FakeVm::clearException() {
  // An empty class name is what exceptionPending() reads as no exception.
  pendingClass_.clear();
  pendingMessage_.clear();
}

// Records the breach and returns, so the calling function still does its work.
void FakeVm::checkNotPending(const char* call) {
  if (exceptionPending()) {
    violations_.push_back(std::string(call) + " called with " + pendingClass_ + " pending");
  }
}

// A second exception is noted and then replaces the first.
void FakeVm::throwNew(const std::string& className, const std::string& message) {
  if (exceptionPending()) violations_.push_back("a second exception thrown over " + pendingClass_);
  pendingClass_ = className;
  pendingMessage_ = message;
  log_.push_back("throw " + className + ": " + message);
}

void* FakeVm::acquire(jarray array, bool isBytes) {
  checkNotPending(isBytes ? "GetByteArrayElements" : "GetIntArrayElements");
  Array* a = arrayOf(array);
  if (a == nullptr) {
    violations_.push_back("elements of a null array asked for");
    return nullptr;
  }
  if (a->isBytes != isBytes) violations_.push_back("elements of " + a->name + " of the wrong type");
  // The counter moves on for failed calls as well, but not for null arrays, which return earlier.
  // With failAcquisition_ at 1, the first call succeeds, the second fails and the third succeeds
  // again; the default of -1 matches no call.
  if (acquisitions_++ == failAcquisition_) {
    log_.push_back("get " + a->name + " failed");
    if (failWithException_) throwNew("java/lang/OutOfMemoryError", "fake: no buffer");
    return nullptr;
  }
  void* elements = a->storage.get();
  if (mode_ == BufferMode::kCopies) {
    // At least one byte is requested because malloc(0) may return null, which a caller would take
    // for a failed acquisition.
    elements = std::malloc(a->sizeInBytes() > 0 ? a->sizeInBytes() : 1);
    if (a->length > 0) std::memcpy(elements, a->storage.get(), a->sizeInBytes());
  }
  buffers_.push_back(Buffer{a, elements, false});
  log_.push_back("get " + a->name);
  return elements;
}

// Does not check for a pending exception, because JNI allows releases while one is pending.
void FakeVm::release(jarray array, void* elements, jint mode, bool isBytes) {
  Array* a = arrayOf(array);
  log_.push_back("release " + (a != nullptr ? a->name : std::string("null")) + " " +
                 modeName(mode));
  if (a == nullptr || a->isBytes != isBytes) {
    violations_.push_back("release of a null array or of the wrong type");
    return;
  }
  for (Buffer& b : buffers_) {
    // Released entries stay in the list and must be skipped: malloc can hand out a freed address
    // again, and with own storage two acquisitions of one array share the same pointer. Each
    // release therefore closes one entry.
    if (b.elements != elements || b.array != a || b.released) continue;
    if (mode_ == BufferMode::kCopies) {
      // JNI_ABORT drops the changes by skipping this copy. JNI_COMMIT copies back but keeps the
      // buffer, so a later release with 0 or JNI_ABORT is still needed to free it.
      if ((mode == 0 || mode == JNI_COMMIT) && a->length > 0) {
        std::memcpy(a->storage.get(), elements, a->sizeInBytes());
      }
      if (mode != JNI_COMMIT) {
        std::free(elements);
        b.released = true;
      }
    } else if (mode != JNI_COMMIT) {
      b.released = true;
    }
    if (mode != 0 && mode != JNI_COMMIT && mode != JNI_ABORT) {
      violations_.push_back("release with an unknown mode");
    }
    return;
  }
  // Reached when no open entry matches, as on a second release of the same buffer or a pointer
  // that acquire did not return.
  violations_.push_back("release of a buffer not held: " + a->name);
}

jsize JNICALL FakeVm::GetArrayLength(JNIEnv* env, jarray array) {
  FakeVm* vm = of(env);
  vm->checkNotPending("GetArrayLength");
  Array* a = arrayOf(array);
  if (a == nullptr) {
    vm->violations_.push_back("length of a null array asked for");
    return 0;
  }
  vm->log_.push_back("length " + a->name);
  return static_cast<jsize>(a->length);
}

jintArray JNICALL FakeVm::NewIntArray(JNIEnv* env, jsize length) {
  FakeVm* vm = of(env);
  vm->checkNotPending("NewIntArray");
  if (length < 0) vm->violations_.push_back("NewIntArray with a negative length");
  // The increment comes first, so a negative length also uses up a creation number. Int and byte
  // arrays share this counter.
  if (vm->creations_++ == vm->failCreation_ || length < 0) {
    vm->log_.push_back("new int[" + std::to_string(length) + "] failed");
    // A negative length leaves an exception pending even when failures are set to be silent.
    if (vm->failWithException_ || length < 0) {
      vm->throwNew("java/lang/OutOfMemoryError", "fake: no array");
    }
    return nullptr;
  }
  vm->log_.push_back("new int[" + std::to_string(length) + "]");
  // Arrays made by the code under test are named result0, result1 and so on, in one sequence for
  // both element types; the names appear in later log lines.
  return reinterpret_cast<jintArray>(
      vm->newArray("result" + std::to_string(vm->resultCount_++), false,
                   static_cast<size_t>(length)));
}

jbyteArray JNICALL FakeVm::NewByteArray(JNIEnv* env, jsize length) {
  FakeVm* vm = of(env);
  vm->checkNotPending("NewByteArray");
  if (length < 0) vm->violations_.push_back("NewByteArray with a negative length");
  if (vm->creations_++ == vm->failCreation_ || length < 0) {
    vm->log_.push_back("new byte[" + std::to_string(length) + "] failed");
    if (vm->failWithException_ || length < 0) {
      vm->throwNew("java/lang/OutOfMemoryError", "fake: no array");
    }
    return nullptr;
  }
  vm->log_.push_back("new byte[" + std::to_string(length) + "]");
  return reinterpret_cast<jbyteArray>(
      vm->newArray("result" + std::to_string(vm->resultCount_++), true,
                   static_cast<size_t>(length)));
}

jint* JNICALL FakeVm::GetIntArrayElements(JNIEnv* env, jintArray array, jboolean* isCopy) {
  FakeVm* vm = of(env);
  void* e = vm->acquire(array, false);
  // On failure isCopy is left untouched.
  if (isCopy != nullptr && e != nullptr) {
    *isCopy = vm->mode_ == BufferMode::kCopies ? JNI_TRUE : JNI_FALSE;
  }
  return static_cast<jint*>(e);
}

jbyte* JNICALL FakeVm::GetByteArrayElements(JNIEnv* env, jbyteArray array, jboolean* isCopy) {
  FakeVm* vm = of(env);
  void* e = vm->acquire(array, true);
  if (isCopy != nullptr && e != nullptr) {
    *isCopy = vm->mode_ == BufferMode::kCopies ? JNI_TRUE : JNI_FALSE;
  }
  return static_cast<jbyte*>(e);
}

void JNICALL FakeVm::ReleaseIntArrayElements(JNIEnv* env, jintArray array, jint* elems,
                                             jint mode) {
  of(env)->release(array, elems, mode, false);
}

void JNICALL FakeVm::ReleaseByteArrayElements(JNIEnv* env, jbyteArray array, jbyte* elems,
                                              jint mode) {
  of(env)->release(array, elems, mode, true);
}

void JNICALL FakeVm::SetIntArrayRegion(JNIEnv* env, jintArray array, jsize start, jsize len,
                                       const jint* buf) {
  FakeVm* vm = of(env);
  vm->checkNotPending("SetIntArrayRegion");
  Array* a = arrayOf(array);
  // Logged before the bounds check, so a rejected copy appears in the log too.
  vm->log_.push_back("set " + a->name + " " + std::to_string(len));
  // The sign tests must come before the casts, since a negative value would turn into a huge
  // size_t. Start 2 with length 3 on a four-element array gives 5 > 4 and is rejected with nothing
  // written.
  if (a->isBytes || start < 0 || len < 0 ||
      static_cast<size_t>(start) + static_cast<size_t>(len) > a->length) {
    vm->violations_.push_back("SetIntArrayRegion out of bounds");
    vm->throwNew("java/lang/ArrayIndexOutOfBoundsException", "fake");
    return;
  }
  // Storage is addressed in bytes, hence the factor 4 on both the offset and the size.
  if (len > 0) std::memcpy(a->storage.get() + 4 * static_cast<size_t>(start), buf, 4 * size_t(len));
}

void JNICALL FakeVm::SetByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize len,
                                        const jbyte* buf) {
  FakeVm* vm = of(env);
  vm->checkNotPending("SetByteArrayRegion");
  Array* a = arrayOf(array);
  vm->log_.push_back("set " + a->name + " " + std::to_string(len));
  if (!a->isBytes || start < 0 || len < 0 ||
      static_cast<size_t>(start) + static_cast<size_t>(len) > a->length) {
    vm->violations_.push_back("SetByteArrayRegion out of bounds");
    vm->throwNew("java/lang/ArrayIndexOutOfBoundsException", "fake");
    return;
  }
  if (len > 0) std::memcpy(a->storage.get() + static_cast<size_t>(start), buf, size_t(len));
}

jclass JNICALL FakeVm::FindClass(JNIEnv* env, const char* name) {
  FakeVm* vm = of(env);
  vm->checkNotPending("FindClass");
  // Any name succeeds. The jclass is a pointer to this stored string, which ThrowNew reads back as
  // the class name.
  vm->classes_.push_back(std::make_unique<std::string>(name));
  return reinterpret_cast<jclass>(vm->classes_.back().get());
}

jint JNICALL FakeVm::ThrowNew(JNIEnv* env, jclass clazz, const char* message) {
  FakeVm* vm = of(env);
  // With an exception already pending, this check and throwNew both record a violation, so one bad
  // call yields two entries.
  vm->checkNotPending("ThrowNew");
  vm->throwNew(*reinterpret_cast<std::string*>(clazz), message);
  return 0;
}

// Does nothing, as class names and arrays live as long as the FakeVm.
void JNICALL FakeVm::DeleteLocalRef(JNIEnv*, jobject) {}

// Makes no pending check and no log entry, since asking is legal at any time.
jboolean JNICALL FakeVm::ExceptionCheck(JNIEnv* env) {
  return of(env)->exceptionPending() ? JNI_TRUE : JNI_FALSE;
}

}  // namespace kesta::test
