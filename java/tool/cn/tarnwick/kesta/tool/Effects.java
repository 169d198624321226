package cn.tarnwick.kesta.tool;

import cn.tarnwick.kesta.util.BitmapJniUtil;

/** The enhancements and effects, each one call into the library on a copy of the picture. */
final class Effects {
  private Effects() {}

  /**
   * {@code text}: the gray picture, then wordEnhance (it reads one channel, so gray first);
   * {@code image}: ImageEnhance per channel. The border that the enhancement leaves alone keeps
   * the input's pixels, since the destination starts as a copy of the input.
   */
  static Pictures.Picture enhance(Pictures.Picture in, String kind, int radius, int maxGain) {
    int w = in.width;
    int h = in.height;
    int[] src = in.pixels.clone();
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
    return new Pictures.Picture(out, w, h);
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
