package cn.tarnwick.kesta.util;

import java.util.ArrayList;
import java.util.List;

/**
 * The twelve native methods as data: their parameters in declaration order, and a way to call
 * each with an argument list. The hostile-input table, the stress test and the big-picture test
 * walk this list, so no method can be left out of them.
 */
enum Methods {
  CONVERT_GRAY("convertGray", P.PIXELS, P.WIDTH, P.HEIGHT),
  CONVERT_STROKE_BY_ARR("convertStrokeByArr", P.PIXELS, P.STROKES, P.WIDTH, P.HEIGHT, P.BRIGHT),
  CONVERT_RELIEF("convertRelief", P.PIXELS, P.WIDTH, P.HEIGHT),
  CONVERT_SINGLE("convertSingle", P.PIXELS, P.WIDTH, P.HEIGHT),
  CONVERT_SKETCH("convertSketch", P.SKETCH, P.PIXELS, P.WIDTH, P.HEIGHT),
  CONVERT_INK("convertInk", P.PIXELS, P.WIDTH, P.HEIGHT),
  CONVERT_NEGATIVE("convertNegative", P.PIXELS, P.WIDTH, P.HEIGHT),
  WORD_ENHANCE("wordEnhance", P.SRC, P.DST, P.WIDTH, P.HEIGHT, P.RADIUS, P.MAX_GAIN),
  IMAGE_ENHANCE("ImageEnhance", P.SRC, P.DST, P.WIDTH, P.HEIGHT, P.RADIUS, P.MAX_GAIN),
  DO_DITHER("doDither", P.PIXELS, P.WIDTH, P.HEIGHT),
  CONVERT_ARGB_TO_GRAYSCALE(
      "convertArgbToGrayscale", P.PIXELS, P.WIDTH, P.HEIGHT, P.PADDED_WIDTH),
  CREATE_RAW_MONOCHROME_DATA("createRawMonochromeData", P.DOTS, P.LENGTH);

  /** Parameter kinds; the array ones carry the Java parameter name that messages use. */
  enum P {
    PIXELS("pixels"),
    STROKES("strokes"),
    SKETCH("sketch"),
    SRC("src"),
    DST("dst"),
    DOTS("dots"),
    WIDTH("width"),
    HEIGHT("height"),
    PADDED_WIDTH("paddedWidth"),
    LENGTH("length"),
    RADIUS("radius"),
    MAX_GAIN("maxGain"),
    BRIGHT("brightStrokes");

    final String javaName;

    P(String javaName) {
      this.javaName = javaName;
    }

    boolean isIntArray() {
      return this == PIXELS || this == STROKES || this == SKETCH || this == SRC || this == DST;
    }
  }

  final String javaName;
  final P[] params;

  Methods(String javaName, P... params) {
    this.javaName = javaName;
    this.params = params;
  }

  int index(P p) {
    for (int i = 0; i < params.length; i++) {
      if (params[i] == p) return i;
    }
    return -1;
  }

  List<Integer> arrayParams() {
    List<Integer> list = new ArrayList<>();
    for (int i = 0; i < params.length; i++) {
      if (params[i].isIntArray() || params[i] == P.DOTS) list.add(i);
    }
    return list;
  }

  /**
   * Arguments for a picture of {@code width} × {@code height}: int[] arrays from {@code source}
   * (copied; a second int[] gets its own copy, dst starts as a copy of src), paddedWidth the
   * next multiple of 8, dots of {@code width} × {@code height} bytes of 0 and 1, radius 2,
   * maxGain 4, brightStrokes true.
   */
  Object[] arguments(int[] source, int width, int height) {
    Object[] args = new Object[params.length];
    for (int i = 0; i < params.length; i++) {
      switch (params[i]) {
        case PIXELS:
        case STROKES:
        case SKETCH:
        case SRC:
        case DST:
          args[i] = source.clone();
          break;
        case DOTS:
          {
            byte[] dots = new byte[source.length];
            for (int k = 0; k < dots.length; k++) dots[k] = (byte) ((source[k] >>> 7) & 1);
            args[i] = dots;
            break;
          }
        case WIDTH:
          args[i] = width;
          break;
        case HEIGHT:
          args[i] = height;
          break;
        case PADDED_WIDTH:
          args[i] = (width + 7) / 8 * 8;
          break;
        case LENGTH:
          args[i] = source.length;
          break;
        case RADIUS:
          args[i] = 2;
          break;
        case MAX_GAIN:
          args[i] = 4;
          break;
        case BRIGHT:
          args[i] = Boolean.TRUE;
          break;
      }
    }
    return args;
  }

  static Object[] deepCopy(Object[] args) {
    Object[] copy = args.clone();
    for (int i = 0; i < copy.length; i++) {
      if (copy[i] instanceof int[]) copy[i] = ((int[]) copy[i]).clone();
      if (copy[i] instanceof byte[]) copy[i] = ((byte[]) copy[i]).clone();
    }
    return copy;
  }

  /** Calls the native method with {@code a}, whose elements match {@link #params}. */
  Object call(Object[] a) {
    switch (this) {
      case CONVERT_GRAY:
        return BitmapJniUtil.convertGray((int[]) a[0], (int) a[1], (int) a[2]);
      case CONVERT_STROKE_BY_ARR:
        return BitmapJniUtil.convertStrokeByArr(
            (int[]) a[0], (int[]) a[1], (int) a[2], (int) a[3], (boolean) a[4]);
      case CONVERT_RELIEF:
        return BitmapJniUtil.convertRelief((int[]) a[0], (int) a[1], (int) a[2]);
      case CONVERT_SINGLE:
        return BitmapJniUtil.convertSingle((int[]) a[0], (int) a[1], (int) a[2]);
      case CONVERT_SKETCH:
        return BitmapJniUtil.convertSketch((int[]) a[0], (int[]) a[1], (int) a[2], (int) a[3]);
      case CONVERT_INK:
        return BitmapJniUtil.convertInk((int[]) a[0], (int) a[1], (int) a[2]);
      case CONVERT_NEGATIVE:
        return BitmapJniUtil.convertNegative((int[]) a[0], (int) a[1], (int) a[2]);
      case WORD_ENHANCE:
        return BitmapJniUtil.wordEnhance(
            (int[]) a[0], (int[]) a[1], (int) a[2], (int) a[3], (int) a[4], (int) a[5]);
      case IMAGE_ENHANCE:
        return BitmapJniUtil.ImageEnhance(
            (int[]) a[0], (int[]) a[1], (int) a[2], (int) a[3], (int) a[4], (int) a[5]);
      case DO_DITHER:
        return BitmapJniUtil.doDither((int[]) a[0], (int) a[1], (int) a[2]);
      case CONVERT_ARGB_TO_GRAYSCALE:
        return BitmapJniUtil.convertArgbToGrayscale(
            (int[]) a[0], (int) a[1], (int) a[2], (int) a[3]);
      case CREATE_RAW_MONOCHROME_DATA:
        return BitmapJniUtil.createRawMonochromeData((byte[]) a[0], (int) a[1]);
    }
    throw new AssertionError(this);
  }
}
