// The twelve native methods of cn.tarnwick.kesta.util.BitmapJniUtil, declared once: defined in
// jni/bitmap_jni.cpp, called by the frame tests and fuzz targets. With C linkage a definition
// whose parameters drifted from a separate copy of its prototype would still link; with this one
// declaration beside the definition, the compiler refuses the drift ("conflicting declaration").
// Their exported names are listed in jni/exports.map; docs/design.md says what else a new method
// touches.
#pragma once

#include <jni.h>

extern "C" {

// int[] pixels, width, height -> int[] of width × height.
JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertGray(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height);
JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSingle(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height);
JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertInk(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height);
JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertNegative(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height);
JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertRelief(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height);
JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_doDither(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height);

// Two int[] pictures of one size -> int[] of width × height.
JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertStrokeByArr(
    JNIEnv* env, jclass, jintArray pixels, jintArray strokes, jint width, jint height,
    jboolean brightStrokes);
JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSketch(
    JNIEnv* env, jclass, jintArray sketch, jintArray pixels, jint width, jint height);
JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance(
    JNIEnv* env, jclass, jintArray src, jintArray dst, jint width, jint height, jint radius,
    jint maxGain);
JNIEXPORT jintArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance(
    JNIEnv* env, jclass, jintArray src, jintArray dst, jint width, jint height, jint radius,
    jint maxGain);

// The print raster's byte methods.
// int[] pixels, width, height, paddedWidth -> byte[] of height × paddedWidth.
JNIEXPORT jbyteArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertArgbToGrayscale(
    JNIEnv* env, jclass, jintArray pixels, jint width, jint height, jint paddedWidth);
// byte[] dots, length -> byte[] of length.
JNIEXPORT jbyteArray JNICALL Java_cn_tarnwick_kesta_util_BitmapJniUtil_createRawMonochromeData(
    JNIEnv* env, jclass, jbyteArray dots, jint length);

}  // extern "C"
