// The twelve native methods of cn.tarnwick.kesta.util.BitmapJniUtil. Each is a frame around one
// filter of the core; the frames hold no image logic (see frame.h for their common order).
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

using kesta::jni::Access;
using kesta::jni::Frame;

namespace {

// int[] pixels, width, height -> int[]: the filter works in place in the one buffer.
template <typename Filter>
jintArray inPlaceFrame(JNIEnv* env, jintArray pixels, jint width, jint height, Filter filter) {
  Frame frame(env);
  jint count = 0;
  if (!frame.picture(pixels, "pixels", width, height, &count)) return nullptr;
  jintArray result = frame.newInts(count);
  if (result == nullptr) return nullptr;
  jint* buffer = frame.ints(pixels, Access::kWrite);
  if (buffer == nullptr) return nullptr;
  if (!filter(buffer)) {
    frame.outOfMemory("the filter's working rows");
    return nullptr;
  }
  return frame.finish(result, buffer, count);
}

// Two int[] pictures of one size; buffers taken in the order first, second, and the result
// copied from the one the filter builds it in.
struct PictureArg {
  jintArray array;
  const char* name;
  Access access;
};

template <typename Filter>
jintArray twoPictureFrame(JNIEnv* env, PictureArg first, PictureArg second, bool resultInFirst,
                          jint width, jint height, Filter filter) {
  Frame frame(env);
  jint count = 0;
  if (!frame.picture(first.array, first.name, width, height, &count) ||
      !frame.nonNull(second.array, second.name) ||
      !frame.holds(second.array, second.name, count, "width × height")) {
    return nullptr;
  }
  jintArray result = frame.newInts(count);
  if (result == nullptr) return nullptr;
  jint* a = frame.ints(first.array, first.access);
  if (a == nullptr) return nullptr;
  jint* b = frame.ints(second.array, second.access);
  if (b == nullptr) return nullptr;
  if (!filter(a, b)) {
    frame.outOfMemory("the filter's working rows");
    return nullptr;
  }
  return frame.finish(result, resultInFirst ? a : b, count);
}

// The two enhancements: src (read only), dst (written), and a window radius of 0 or more.
template <typename Filter>
jintArray enhanceFrame(JNIEnv* env, jintArray src, jintArray dst, jint width, jint height,
                       jint radius, Filter filter) {
  {
    Frame check(env);
    if (!check.nonNegative(radius, "radius")) return nullptr;
  }
  return twoPictureFrame(env, {src, "src", Access::kRead}, {dst, "dst", Access::kWrite}, false,
                         width, height, filter);
}

}  // namespace

extern "C" {

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertGray(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  Frame frame(env);
  jint count = 0;
  if (!frame.picture(pixels, "pixels", width, height, &count)) return nullptr;
  jintArray result = frame.newInts(count);
  if (result == nullptr) return nullptr;
  // Two buffers of the same array: read from the first, write into the second.
  const jint* in = frame.ints(pixels, Access::kRead);
  if (in == nullptr) return nullptr;
  jint* out = frame.ints(pixels, Access::kWrite);
  if (out == nullptr) return nullptr;
  kesta::convertGray(in, out, width, height);
  return frame.finish(result, out, count);
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSingle(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  return inPlaceFrame(env, pixels, width, height, [=](jint* p) {
    kesta::convertSingle(p, width, height);
    return true;
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertInk(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  return inPlaceFrame(env, pixels, width, height, [=](jint* p) {
    kesta::convertInk(p, width, height);
    return true;
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertNegative(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  return inPlaceFrame(env, pixels, width, height, [=](jint* p) {
    kesta::convertNegative(p, width, height);
    return true;
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertRelief(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  return inPlaceFrame(env, pixels, width, height, [=](jint* p) {
    kesta::convertRelief(p, width, height);
    return true;
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_doDither(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height) {
  return inPlaceFrame(env, pixels, width, height, [=](jint* p) {
    kesta::doDither(p, width, height);
    return true;
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertStrokeByArr(
    JNIEnv* env, jclass, jintArray pixels, jintArray strokes, jint width, jint height,
    jboolean brightStrokes) {
  // Buffers in the order strokes, pixels; both are written (pixels keeps its gray picture).
  return twoPictureFrame(env, {strokes, "strokes", Access::kWrite},
                         {pixels, "pixels", Access::kWrite}, true, width, height,
                         [=](jint* s, jint* p) {
                           kesta::convertStrokes(p, s, width, height, brightStrokes != JNI_FALSE);
                           return true;
                         });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSketch(
    JNIEnv* env, jclass, jintArray sketch, jintArray pixels, jint width, jint height) {
  // Buffers in the order pixels, sketch; pixels keeps the blurred values, sketch the result.
  return twoPictureFrame(env, {pixels, "pixels", Access::kWrite},
                         {sketch, "sketch", Access::kWrite}, false, width, height,
                         [=](jint* p, jint* s) { return kesta::convertSketch(s, p, width, height); });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance(
    JNIEnv* env, jclass, jintArray src, jintArray dst, jint width, jint height, jint radius,
    jint maxGain) {
  return enhanceFrame(env, src, dst, width, height, radius, [=](jint* s, jint* d) {
    return kesta::wordEnhance(s, d, width, height, radius, maxGain);
  });
}

JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance(
    JNIEnv* env, jclass, jintArray src, jintArray dst, jint width, jint height, jint radius,
    jint maxGain) {
  return enhanceFrame(env, src, dst, width, height, radius, [=](jint* s, jint* d) {
    return kesta::imageEnhance(s, d, width, height, radius, maxGain);
  });
}

JNIEXPORT jbyteArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertArgbToGrayscale(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height, jint paddedWidth) {
  Frame frame(env);
  jint count = 0;
  jint length = 0;
  if (!frame.picture(pixels, "pixels", width, height, &count) ||
      !frame.atLeast(paddedWidth, "paddedWidth", width, "width") ||
      !frame.product(height, "height", paddedWidth, "paddedWidth", &length)) {
    return nullptr;
  }
  jbyteArray result = frame.newBytes(length);
  if (result == nullptr) return nullptr;
  const jint* in = frame.ints(pixels, Access::kRead);
  if (in == nullptr) return nullptr;
  auto* dots = static_cast<jbyte*>(frame.scratch(static_cast<size_t>(length), "the dot bytes"));
  if (dots == nullptr) return nullptr;
  kesta::convertArgbToGrayscale(in, width, height, paddedWidth, dots);
  return frame.finish(result, dots, length);
}

JNIEXPORT jbyteArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_createRawMonochromeData(
    JNIEnv* env, jclass, jbyteArray dots, jint length) {
  Frame frame(env);
  if (!frame.nonNull(dots, "dots") || !frame.nonNegative(length, "length") ||
      !frame.holds(dots, "dots", length, "length")) {
    return nullptr;
  }
  jbyteArray result = frame.newBytes(length);
  if (result == nullptr) return nullptr;
  const jbyte* in = frame.bytes(dots, Access::kRead);
  if (in == nullptr) return nullptr;
  auto* packed = static_cast<jbyte*>(frame.scratch(static_cast<size_t>(length), "the packed bytes"));
  if (packed == nullptr) return nullptr;
  kesta::createRawMonochromeData(in, length, packed);
  return frame.finish(result, packed, length);
}

}  // extern "C"
