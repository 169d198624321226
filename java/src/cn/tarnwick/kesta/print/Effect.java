package cn.tarnwick.kesta.print;

import cn.tarnwick.kesta.util.BitmapJniUtil;

/** The library's picture effects, applied before the print path (one call each). */
public enum Effect {
  /** Nothing: the picture as it is. */
  NONE {
    @Override
    int[] apply(int[] p, int width, int height) {
      return p;
    }
  },
  /** {@code convertGray}. */
  GRAY {
    @Override
    int[] apply(int[] p, int width, int height) {
      return BitmapJniUtil.convertGray(p, width, height);
    }
  },
  /** {@code convertSingle}: black and white by red + green + blue &gt; 380. */
  SINGLE {
    @Override
    int[] apply(int[] p, int width, int height) {
      return BitmapJniUtil.convertSingle(p, width, height);
    }
  },
  /** {@code convertInk}: black and white by BT.709 brightness &gt; 126. */
  INK {
    @Override
    int[] apply(int[] p, int width, int height) {
      return BitmapJniUtil.convertInk(p, width, height);
    }
  },
  /** {@code convertNegative}. */
  NEGATIVE {
    @Override
    int[] apply(int[] p, int width, int height) {
      return BitmapJniUtil.convertNegative(p, width, height);
    }
  },
  /** {@code convertRelief}: emboss. */
  RELIEF {
    @Override
    int[] apply(int[] p, int width, int height) {
      return BitmapJniUtil.convertRelief(p, width, height);
    }
  },
  /** {@code convertStrokeByArr}, bright strokes on black. */
  STROKES_BRIGHT {
    @Override
    int[] apply(int[] p, int width, int height) {
      return opaque(BitmapJniUtil.convertStrokeByArr(p, new int[p.length], width, height, true));
    }
  },
  /** {@code convertStrokeByArr}, dark strokes on white. */
  STROKES_DARK {
    @Override
    int[] apply(int[] p, int width, int height) {
      return opaque(BitmapJniUtil.convertStrokeByArr(p, new int[p.length], width, height, false));
    }
  },
  /** {@code convertSketch}: pencil sketch. */
  SKETCH {
    @Override
    int[] apply(int[] p, int width, int height) {
      return BitmapJniUtil.convertSketch(new int[p.length], p, width, height);
    }
  };

  /**
   * The effect on {@code p}, a picture of exactly {@code width × height} words that the caller
   * owns (it may be changed and returned).
   */
  abstract int[] apply(int[] p, int width, int height);

  /**
   * The strokes come from the library with alpha 0 (words level × 0x010101); made opaque, so
   * that compositing them later does not turn them white.
   */
  private static int[] opaque(int[] pixels) {
    for (int i = 0; i < pixels.length; i++) pixels[i] |= 0xFF000000;
    return pixels;
  }
}
