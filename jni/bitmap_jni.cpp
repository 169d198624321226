// The twelve native methods of cn.tarnwick.kesta.util.BitmapJniUtil. Each is a frame around one
// filter of the core; the frames hold no image logic (see frame.h for their common order).
#include "jni/bitmap_jni.h"

#include <jni.h>

#include "enhance/image_enhance.h"
#include "enhance/word_enhance.h"
#include "filters/point.h"
#include "filters/relief.h"
#include "filters/sketch.h"
#include "filters/strokes.h"
#include "jni/frame.h"
#include "raster/dither.h"
#include "raster/dots.h"

// A native method defined here without its declaration in bitmap_jni.h is an error: the header
// is the one list the tests call through.
#if defined(__clang__)
#pragma clang diagnostic error "-Wmissing-prototypes"
#else
#pragma GCC diagnostic error "-Wmissing-declarations"
#endif

namespace check = kesta::jni;
using kesta::jni::Access;
using kesta::jni::Frame;

namespace {

// int[] pixels, width, height -> int[]: the filter works in place in `pixels` and writes the
// same words into the result.
template <typename Filter>
jintArray inPlaceFrame(JNIEnv* env, jintArray pixels, jint width, jint height, Filter filter) {
  jint count = 0;
  if (!check::picture(env, pixels, "pixels", width, height, &count)) return nullptr;
  Frame frame(env);
  jintArray result = frame.newInts(count);
  if (result == nullptr) return nullptr;
  jint* buffer = frame.ints(pixels, "pixels", Access::kWrite);
  if (buffer == nullptr) return nullptr;
  jint* out = frame.ints(result, "the result", Access::kWrite);
  if (out == nullptr) return nullptr;
  if (!filter(buffer, out)) {
    frame.outOfMemory("the filter's working rows");
    return nullptr;
  }
  return frame.finish(result);
}

// Two int[] pictures of one size, taken in the order first, second, then the result, which
// the filter writes beside the picture it builds it in.
struct PictureArg {
  jintArray array;
  const char* name;
  Access access;
};

template <typename Filter>
jintArray twoPictureFrame(JNIEnv* env, PictureArg first, PictureArg second, jint width,
                          jint height, Filter filter) {
  jint count = 0;
  if (!check::picture(env, first.array, first.name, width, height, &count) ||
      !check::nonNull(env, second.array, second.name) ||
      !check::holds(env, second.array, second.name, count, "width × height")) {
    return nullptr;
  }
  Frame frame(env);
  jintArray result = frame.newInts(count);
  if (result == nullptr) return nullptr;
  jint* a = frame.ints(first.array, first.name, first.access);
  if (a == nullptr) return nullptr;
  jint* b = frame.ints(second.array, second.name, second.access);
  if (b == nullptr) return nullptr;
  jint* out = frame.ints(result, "the result", Access::kWrite);
  if (out == nullptr) return nullptr;
  if (!filter(a, b, out)) {
    frame.outOfMemory("the filter's working rows");
    return nullptr;
  }
  return frame.finish(result);
}

// The two enhancements: src (read only), dst (written), and a window radius of 0 or more.
template <typename Filter>
jintArray enhanceFrame(JNIEnv* env, jintArray src, jintArray dst, jint width, jint height,
                       jint radius, Filter filter) {
  if (!check::nonNegative(env, radius, "radius")) return nullptr;
  return twoPictureFrame(env, {src, "src", Access::kRead}, {dst, "dst", Access::kWrite}, width,
                         height, filter);
}

}  // namespace

extern "C" {

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertGray(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  // The gray row reads each group of pixels before it writes it: in place in `pixels`.
  return inPlaceFrame(env, pixels, width, height, [=](jint* p, jint* out) {
    kesta::convertGrayMirrored(p, p, width, height, out);
    return true;
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSingle(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  return inPlaceFrame(env, pixels, width, height, [=](jint* p, jint* out) {
    kesta::convertSingleMirrored(p, width, height, out);
    return true;
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertInk(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  return inPlaceFrame(env, pixels, width, height, [=](jint* p, jint* out) {
    kesta::convertInkMirrored(p, width, height, out);
    return true;
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertNegative(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  return inPlaceFrame(env, pixels, width, height, [=](jint* p, jint* out) {
    kesta::convertNegativeMirrored(p, width, height, out);
    return true;
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertRelief(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  return inPlaceFrame(env, pixels, width, height, [=](jint* p, jint* out) {
    return kesta::convertReliefMirrored(p, width, height, out);
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_doDither(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  return inPlaceFrame(env, pixels, width, height, [=](jint* p, jint* out) {
    kesta::doDitherMirrored(p, width, height, out);
    return true;
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertStrokeByArr(
    JNIEnv* env, jclass, jintArray pixels, jintArray strokes, jint width, jint height,
    jboolean brightStrokes) {
  // Buffers in the order strokes, pixels; both are written (pixels keeps its gray picture).
  return twoPictureFrame(env, {strokes, "strokes", Access::kWrite},
                         {pixels, "pixels", Access::kWrite}, width, height,
                         [=](jint* s, jint* p, jint* out) {
                           return kesta::convertStrokesMirrored(p, s, width, height,
                                                                brightStrokes != JNI_FALSE, out);
                         });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSketch(
    JNIEnv* env, jclass, jintArray sketch, jintArray pixels, jint width, jint height) {
  // Buffers in the order pixels, sketch; pixels keeps the blurred values, sketch the result.
  return twoPictureFrame(env, {pixels, "pixels", Access::kWrite},
                         {sketch, "sketch", Access::kWrite}, width, height,
                         [=](jint* p, jint* s, jint* out) {
                           return kesta::convertSketchMirrored(s, p, width, height, out);
                         });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance(
    JNIEnv* env, jclass, jintArray src, jintArray dst, jint width, jint height, jint radius,
    jint maxGain) {
  return enhanceFrame(env, src, dst, width, height, radius, [=](jint* s, jint* d, jint* out) {
    return kesta::wordEnhanceMirrored(s, d, width, height, radius, maxGain, out);
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance(
    JNIEnv* env, jclass, jintArray src, jintArray dst, jint width, jint height, jint radius,
    jint maxGain) {
  return enhanceFrame(env, src, dst, width, height, radius, [=](jint* s, jint* d, jint* out) {
    return kesta::imageEnhanceMirrored(s, d, width, height, radius, maxGain, out);
  });
}

JNIEXPORT jbyteArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertArgbToGrayscale(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height, jint paddedWidth) {
  jint count = 0;
  jint length = 0;
  if (!check::picture(env, pixels, "pixels", width, height, &count) ||
      !check::atLeast(env, paddedWidth, "paddedWidth", width, "width") ||
      !check::product(env, height, "height", paddedWidth, "paddedWidth", &length)) {
    return nullptr;
  }
  Frame frame(env);
  jbyteArray result = frame.newBytes(length);
  if (result == nullptr) return nullptr;
  const jint* in = frame.ints(pixels, "pixels", Access::kRead);
  if (in == nullptr) return nullptr;
  jbyte* dots = frame.bytes(result, "the result", Access::kWrite);
  if (dots == nullptr) return nullptr;
  kesta::convertArgbToGrayscale(in, width, height, paddedWidth, dots);
  return frame.finish(result);
}

JNIEXPORT jbyteArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_createRawMonochromeData(
    JNIEnv* env, jclass, jbyteArray dots, jint length) {
  if (!check::nonNull(env, dots, "dots") || !check::nonNegative(env, length, "length") ||
      !check::holds(env, dots, "dots", length, "length")) {
    return nullptr;
  }
  Frame frame(env);
  jbyteArray result = frame.newBytes(length);
  if (result == nullptr) return nullptr;
  const jbyte* in = frame.bytes(dots, "dots", Access::kRead);
  if (in == nullptr) return nullptr;
  jbyte* packed = frame.bytes(result, "the result", Access::kWrite);
  if (packed == nullptr) return nullptr;
  kesta::createRawMonochromeData(in, length, packed);
  return frame.finish(result);
}

}  // extern "C"
