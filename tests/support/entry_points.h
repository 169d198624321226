// The native methods as the VM sees them, for calling the frames from tests.
#pragma once

#include <jni.h>

extern "C" {
// C linkage keeps the Java_ package, class and method spelling that JNI looks up, so each name
// must match its definition letter for letter or the tests do not link. The jclass marks a static
// native method; the test table passes null for it.
jintArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertGray(JNIEnv*, jclass, jintArray, jint,
                                                                 jint);
// Pixels come before strokes and both have the same type, so swapped arguments still compile. The
// output lands in the second array and in the result.
jintArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertStrokeByArr(JNIEnv*, jclass, jintArray,
                                                                        jintArray, jint, jint,
                                                                        jboolean);
jintArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertRelief(JNIEnv*, jclass, jintArray,
                                                                   jint, jint);
jintArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSingle(JNIEnv*, jclass, jintArray,
                                                                   jint, jint);
// The output array comes first and the picture second, the reverse of convertStrokeByArr.
jintArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertSketch(JNIEnv*, jclass, jintArray,
                                                                   jintArray, jint, jint);
jintArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertInk(JNIEnv*, jclass, jintArray, jint,
                                                                jint);
jintArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertNegative(JNIEnv*, jclass, jintArray,
                                                                     jint, jint);
// Source, destination, then width, height, radius and maxGain; the compiler cannot catch two ints
// in the wrong order.
jintArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_wordEnhance(JNIEnv*, jclass, jintArray,
                                                                 jintArray, jint, jint, jint,
                                                                 jint);
jintArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_ImageEnhance(JNIEnv*, jclass, jintArray,
                                                                  jintArray, jint, jint, jint,
                                                                  jint);
jintArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_doDither(JNIEnv*, jclass, jintArray, jint,
                                                              jint);
// The last int is the padded row width, so the result holds height times that many bytes.
jbyteArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_convertArgbToGrayscale(JNIEnv*, jclass,
                                                                             jintArray, jint, jint,
                                                                             jint);
// The length is separate because the array may hold more bytes than the call uses.
jbyteArray Java_cn_tarnwick_kesta_util_BitmapJniUtil_createRawMonochromeData(JNIEnv*, jclass,
                                                                              jbyteArray, jint);
}
