package cn.tarnwick.kesta.print;

import cn.tarnwick.kesta.util.BitmapJniUtil;

/** The library's local contrast enhancements, applied before the effect and the print path. */
public enum Enhancement {
  /**
   * {@code wordEnhance} on the gray picture (it reads one channel). As the library computes it,
   * the gain nearly always reaches {@code maxGain}, so the result is close to {@code maxGain} ×
   * the gray value: a brightening rather than a local contrast stretch (see docs/api.md).
   */
  TEXT {
    @Override
    int[] apply(int[] p, int width, int height, int radius, int maxGain) {
      BitmapJniUtil.convertGray(p, width, height);
      return BitmapJniUtil.wordEnhance(p, p.clone(), width, height, radius, maxGain);
    }
  },
  /** {@code ImageEnhance}, each colour channel by itself. */
  IMAGE {
    @Override
    int[] apply(int[] p, int width, int height, int radius, int maxGain) {
      return BitmapJniUtil.ImageEnhance(p, p.clone(), width, height, radius, maxGain);
    }
  };

  /**
   * The library's enhancement of {@code p} (owned by the caller, may be changed), every position
   * it handles enhanced and the rest as they were.
   */
  abstract int[] apply(int[] p, int width, int height, int radius, int maxGain);
}
