package cn.tarnwick.kesta.print;

import cn.tarnwick.kesta.util.BitmapJniUtil;

/**
 * How the gray picture becomes black and white dots. Each reads the gray level (0 black .. 255
 * white) in the low byte of every word and leaves 0x00FFFFFF for a white dot, 0x00000000 for a
 * black one, as the library's {@code doDither} does.
 */
public enum Halftone {
  /** Floyd–Steinberg error diffusion ({@code BitmapJniUtil.doDither}): photos, gradients. */
  DITHER {
    @Override
    void apply(int[] gray, int width, int height, int level) {
      BitmapJniUtil.doDither(gray, width, height);
    }
  },
  /**
   * A hard threshold: gray below the level prints black ({@link PrintJob.Builder#threshold},
   * 127 by default, where it prints what the library's {@code convertSingle} does): text, logos,
   * codes.
   */
  THRESHOLD {
    @Override
    void apply(int[] gray, int width, int height, int level) {
      int n = width * height;
      for (int i = 0; i < n; i++) gray[i] = (gray[i] & 0xFF) < level ? BLACK : WHITE;
    }
  },
  /**
   * Ordered dither with the 8 × 8 Bayer matrix M, tiled from the picture's top-left dot: the dot
   * at (x, y) prints black when its gray is below 4·M[y mod 8][x mod 8] + 2, so a flat gray g
   * prints about 1 − g / 256 of its dots black in a fixed pattern: no worms, and the same dots on
   * every print.
   */
  ORDERED {
    @Override
    void apply(int[] gray, int width, int height, int level) {
      int[] t = new int[8];
      for (int y = 0; y < height; y++) {
        for (int k = 0; k < 8; k++) t[k] = 4 * BAYER[(y & 7) * 8 + k] + 2;
        int o = y * width;
        for (int x = 0; x < width; x++) {
          gray[o + x] = (gray[o + x] & 0xFF) < t[x & 7] ? BLACK : WHITE;
        }
      }
    }
  },
  /**
   * Atkinson error diffusion, rows left to right: a dot prints black when its gray plus the error
   * that reached it is below 128; its error (that value less 0 or 255), divided by 8 and truncated
   * toward zero, goes to each of six neighbours, (x + 1, y), (x + 2, y), (x − 1, y + 1),
   * (x, y + 1), (x + 1, y + 1) and (x, y + 2), and the other quarter is dropped: lighter
   * highlights and crisper edges than Floyd–Steinberg.
   */
  ATKINSON {
    @Override
    void apply(int[] gray, int width, int height, int level) {
      // The errors of this row, the one above and the one above that, at index x + 1 (the
      // ends stay 0). What reaches (x, y) is gathered there rather than spread from each dot:
      // e(x, y − 2), e(x − 1..x + 1, y − 1) and e(x − 2..x − 1, y); one store a dot.
      int[] e0 = new int[width + 2];
      int[] e1 = new int[width + 2];
      int[] e2 = new int[width + 2];
      for (int y = 0; y < height; y++) {
        int o = y * width;
        int left1 = 0; // e(x − 1, y), e(x − 2, y)
        int left2 = 0;
        int upLeft = 0; // e(x − 1, y − 1), e(x, y − 1)
        int up = e1[1];
        for (int x = 0; x < width; x++) {
          int upRight = e1[x + 2];
          int v = (gray[o + x] & 0xFF) + e2[x + 1] + upLeft + up + upRight + left2 + left1;
          int e = ATKINSON_ERROR[v + ATKINSON_LOW];
          gray[o + x] = ((127 - v) >> 31) & WHITE; // white from 128
          e0[x + 1] = e;
          left2 = left1;
          left1 = e;
          upLeft = up;
          up = upRight;
        }
        int[] t = e2;
        e2 = e1;
        e1 = e0;
        e0 = t;
      }
    }
  };

  static final int WHITE = 0x00FFFFFF;
  static final int BLACK = 0;

  // Every Atkinson error is within ±15: a value v is a gray (0..255) plus at most six errors,
  // so if they are within ±15, v is within −90..345, and (v − 0) / 8 below 128 or (v − 255) / 8
  // from 128 is within −11..15 or −15..11. The error of each value, from a table: one load on
  // the chain from dot to dot, where the arithmetic takes five steps.
  static final int ATKINSON_LOW = 6 * 15;
  private static final int[] ATKINSON_ERROR = new int[ATKINSON_LOW + 256 + ATKINSON_LOW];

  static {
    for (int i = 0; i < ATKINSON_ERROR.length; i++) {
      int v = i - ATKINSON_LOW;
      ATKINSON_ERROR[i] = (v < 128 ? v : v - 255) / 8;
    }
  }

  /** The 8 × 8 Bayer matrix, row after row: 0..63, each 2 × 2 block the recursion's step. */
  static final int[] BAYER = {
    0, 32, 8, 40, 2, 34, 10, 42,
    48, 16, 56, 24, 50, 18, 58, 26,
    12, 44, 4, 36, 14, 46, 6, 38,
    60, 28, 52, 20, 62, 30, 54, 22,
    3, 35, 11, 43, 1, 33, 9, 41,
    51, 19, 59, 27, 49, 17, 57, 25,
    15, 47, 7, 39, 13, 45, 5, 37,
    63, 31, 55, 23, 61, 29, 53, 21,
  };

  /** The default level of {@link #THRESHOLD}: gray below 127 prints black. */
  public static final int DEFAULT_THRESHOLD = 127;

  /**
   * Turns the gray picture into dots in place; {@code level} (0..256) is {@link #THRESHOLD}'s,
   * the others ignore it.
   */
  abstract void apply(int[] gray, int width, int height, int level);
}
