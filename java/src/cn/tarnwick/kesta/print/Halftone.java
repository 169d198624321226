package cn.tarnwick.kesta.print;

import cn.tarnwick.kesta.util.BitmapJniUtil;

/** How the gray picture becomes black and white dots. */
public enum Halftone {
  /** Floyd–Steinberg error diffusion ({@code BitmapJniUtil.doDither}): photos, gradients. */
  DITHER {
    @Override
    void apply(int[] gray, int width, int height) {
      BitmapJniUtil.doDither(gray, width, height);
    }
  },
  /** A hard threshold at gray 127 ({@code BitmapJniUtil.convertSingle}): text, logos, codes. */
  THRESHOLD {
    @Override
    void apply(int[] gray, int width, int height) {
      BitmapJniUtil.convertSingle(gray, width, height);
    }
  };

  /**
   * Turns the gray picture (the level in each word's low byte) into dots in place: a word whose
   * low byte is above 127 is a white dot, any other a black one.
   */
  abstract void apply(int[] gray, int width, int height);
}
