package cn.tarnwick.kesta.tool;

import cn.tarnwick.kesta.util.BitmapJniUtil;

/** The enhancements and effects, each one call into the library on a copy of the picture. */
final class Effects {
  private Effects() {}

  /**
   * {@code text}: the gray picture, then wordEnhance (it reads one channel, so gray first);
   * {@code image}: ImageEnhance per channel.
   *
   * <p>The library leaves a border unhandled: {@code radius} pixels on the left and top,
   * {@code radius + 1} on the right and bottom. So the picture is first extended by that much on
   * each side, every new pixel a copy of the nearest edge pixel, enhanced, and cut back to its
   * own size: every pixel of the picture is enhanced and no frame is left. (ImageEnhance's
   * whole-picture statistics then include the copied edges.)
   */
  static Pictures.Picture enhance(Pictures.Picture in, String kind, int radius, int maxGain) {
    Pictures.Picture big = extend(in, radius, radius + 1);
    int w = big.width;
    int h = big.height;
    int[] src = big.pixels;
    int[] out;
    switch (kind) {
      case "text":
        BitmapJniUtil.convertGray(src, w, h);
        out = BitmapJniUtil.wordEnhance(src, src.clone(), w, h, radius, maxGain);
        break;
      case "image":
        out = BitmapJniUtil.ImageEnhance(src, src.clone(), w, h, radius, maxGain);
        break;
      default:
        throw new IllegalArgumentException("enhancement " + kind);
    }
    return crop(new Pictures.Picture(out, w, h), radius, radius, in.width, in.height);
  }

  /** The picture with {@code before} columns and rows added on the left and top and {@code after}
   * on the right and bottom, each a copy of the nearest edge pixel. */
  static Pictures.Picture extend(Pictures.Picture in, int before, int after) {
    long wide = (long) in.width + before + after;
    long high = (long) in.height + before + after;
    if (wide * high > Integer.MAX_VALUE - 8) {
      throw new IllegalArgumentException(
          "a " + in.width + " × " + in.height + " picture extended by the radius " + before
              + " is too big for one Java array");
    }
    int w = (int) wide;
    int h = (int) high;
    int[] p = new int[w * h];
    for (int y = 0; y < h; y++) {
      int sy = Math.min(Math.max(y - before, 0), in.height - 1);
      int from = sy * in.width;
      int row = y * w;
      java.util.Arrays.fill(p, row, row + before, in.pixels[from]);
      System.arraycopy(in.pixels, from, p, row + before, in.width);
      java.util.Arrays.fill(
          p, row + before + in.width, row + w, in.pixels[from + in.width - 1]);
    }
    return new Pictures.Picture(p, w, h);
  }

  static Pictures.Picture crop(Pictures.Picture in, int left, int top, int width, int height) {
    int[] p = new int[width * height];
    for (int y = 0; y < height; y++) {
      System.arraycopy(in.pixels, (top + y) * in.width + left, p, y * width, width);
    }
    return new Pictures.Picture(p, width, height);
  }

  static Pictures.Picture apply(Pictures.Picture in, String effect) {
    int w = in.width;
    int h = in.height;
    int[] p = in.pixels.clone();
    int[] out;
    switch (effect) {
      case "gray":
        out = BitmapJniUtil.convertGray(p, w, h);
        break;
      case "single":
        out = BitmapJniUtil.convertSingle(p, w, h);
        break;
      case "ink":
        out = BitmapJniUtil.convertInk(p, w, h);
        break;
      case "negative":
        out = BitmapJniUtil.convertNegative(p, w, h);
        break;
      case "relief":
        out = BitmapJniUtil.convertRelief(p, w, h);
        break;
      case "strokes":
        out = BitmapJniUtil.convertStrokeByArr(p, new int[p.length], w, h, true);
        break;
      case "strokes-dark":
        out = BitmapJniUtil.convertStrokeByArr(p, new int[p.length], w, h, false);
        break;
      case "sketch":
        out = BitmapJniUtil.convertSketch(new int[p.length], p, w, h);
        break;
      default:
        throw new IllegalArgumentException("effect " + effect);
    }
    return new Pictures.Picture(out, w, h);
  }
}
