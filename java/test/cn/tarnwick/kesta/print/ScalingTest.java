package cn.tarnwick.kesta.print;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.SplittableRandom;
import org.junit.jupiter.api.Test;

/** Compositing and area-averaging scaling, against hand-computed values and a brute-force model. */
class ScalingTest {
  static int gray(int v) {
    return 0xFF000000 | v * 0x010101;
  }

  @Test
  void compositeByHand() {
    // {pixel, background, expected}: c' = (c·a + bg·(255 − a)) / 255 rounded.
    int[][] table = {
      {0xFF123456, 0xFFFFFF, 0xFF123456}, // opaque: unchanged
      {0x00000000, 0xFFFFFF, 0xFFFFFFFF}, // transparent black: white, not black
      {0x00FF00FF, 0x000000, 0xFF000000}, // transparent onto black: the background
      {0x80FF0000, 0xFFFFFF, 0xFFFF7F7F}, // g: 255·127 = 32385, / 255 = 127
      {0x80FF0000, 0x000000, 0xFF800000}, // r: 255·128 = 32640, / 255 = 128
      {0x01000000, 0xFFFFFF, 0xFFFEFEFE}, // 255·254 / 255 = 254
      {0xFE000000, 0xFFFFFF, 0xFF010101}, // 255·1 / 255 = 1
      {0x40FFFFFF, 0x204060, 0}, // worked out below
    };
    // Last row: a = 64: r = (255·64 + 32·191 + 127) / 255 = (16320 + 6112 + 127) / 255 = 88,
    // g = (16320 + 64·191 + 127) / 255 = (16320 + 12224 + 127) / 255 = 112,
    // b = (16320 + 96·191 + 127) / 255 = (16320 + 18336 + 127) / 255 = 136.
    table[7][2] = 0xFF000000 | 88 << 16 | 112 << 8 | 136;
    for (int[] c : table) {
      int[] out = ImageOps.composite(new int[] {c[0]}, 1, 1, c[1]);
      assertEquals(Integer.toHexString(c[2]), Integer.toHexString(out[0]), Integer.toHexString(c[0]));
    }
    int[] in = {0x00000000, 0xFF000000};
    ImageOps.composite(in, 2, 1, 0xFFFFFF);
    assertArrayEquals(new int[] {0x00000000, 0xFF000000}, in, "input unchanged");
  }

  @Test
  void compositeEqualsTheFormulaOnRandomPixels() {
    SplittableRandom r = new SplittableRandom(255);
    int n = 1 << 20;
    int[] p = new int[n];
    for (int i = 0; i < n; i++) p[i] = r.nextInt();
    for (int background : new int[] {0xFFFFFF, 0x000000, 0x7F80FF, r.nextInt()}) {
      int[] out = ImageOps.composite(p, 1024, 1024, background);
      for (int i = 0; i < n; i++) {
        int a = p[i] >>> 24;
        int word = 0xFF000000;
        for (int shift = 16; shift >= 0; shift -= 8) {
          long c = Math.round((((p[i] >> shift) & 0xFF) * a + ((background >> shift) & 0xFF) * (255 - a)) / 255.0);
          word |= (int) c << shift;
        }
        if (out[i] != word) {
          assertEquals(Integer.toHexString(word), Integer.toHexString(out[i]),
              Integer.toHexString(p[i]) + " on " + Integer.toHexString(background));
        }
      }
    }
  }

  @Test
  void divisionBy255WithoutADivide() {
    for (int x = 0; x <= 255 * 255 + 127; x++) assertEquals(x / 255, ImageOps.div255(x), "x = " + x);
  }

  @Test
  void scaleByHand() {
    // {source width, height, target width, height, source grays..., expected grays...}
    Object[][] table = {
      // 3 → 2: output 0 = (2·0 + 1·90) / 3 = 30, output 1 = (1·90 + 2·255) / 3 = 200.
      {3, 1, 2, 1, new int[] {0, 90, 255}, new int[] {30, 200}},
      // 4 × 2 → 2 × 1: means of 2 × 2 blocks, (10 + 20 + 30 + 41) / 4 = 25.25 → 25,
      // (0 + 2 + 0 + 0) / 4 = 0.5 → 1 (halves up).
      {4, 2, 2, 1, new int[] {10, 20, 0, 2, 30, 41, 0, 0}, new int[] {25, 1}},
      // 2 → 3 (enlarging): output 1 covers half of each source pixel: (0 + 200) / 2 = 100.
      {2, 1, 3, 1, new int[] {0, 200}, new int[] {0, 100, 200}},
      // 1 × 3 → 1 × 2, vertical: (2·9 + 1·90) / 3 = 36, (1·90 + 2·255) / 3 = 200.
      {1, 3, 1, 2, new int[] {9, 90, 255}, new int[] {36, 200}},
      // 3 × 3 → 2 × 2: weights (2, 1) × (2, 1) / 9 at the top left:
      // (4·90 + 2·0 + 2·9 + 1·180) / 9 = 558 / 9 = 62; top right (2·0 + 4·45 + 1·180 + 2·0) / 9 = 40;
      // bottom left (2·9 + 1·180 + 4·0 + 2·27) / 9 = 28; bottom right (1·180 + 2·0 + 2·27 + 4·255) / 9
      // = 1254 / 9 = 139.33 → 139.
      {3, 3, 2, 2, new int[] {90, 0, 45, 9, 180, 0, 0, 27, 255}, new int[] {62, 40, 28, 139}},
      // 5 → 1: the plain mean, (1 + 2 + 3 + 4 + 5) / 5 = 3.
      {5, 1, 1, 1, new int[] {1, 2, 3, 4, 5}, new int[] {3}},
    };
    for (Object[] c : table) {
      int sw = (int) c[0], sh = (int) c[1], dw = (int) c[2], dh = (int) c[3];
      int[] src = ((int[]) c[4]).clone();
      for (int i = 0; i < src.length; i++) src[i] = gray(src[i]);
      int[] expected = ((int[]) c[5]).clone();
      for (int i = 0; i < expected.length; i++) expected[i] = gray(expected[i]);
      assertArrayEquals(expected, ImageOps.scale(src, sw, sh, dw, dh, 0xFFFFFF),
          sw + "×" + sh + " → " + dw + "×" + dh);
    }
    // Channels are scaled each by itself.
    int[] rgb = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000};
    assertArrayEquals(new int[] {0xFF404040}, ImageOps.scale(rgb, 4, 1, 1, 1, 0));
  }

  /** The definition itself: every source pixel's overlap with the output area, no tables. */
  static int[] model(int[] src, int sw, int sh, int dw, int dh, int background) {
    int[] out = new int[dw * dh];
    for (int oy = 0; oy < dh; oy++) {
      for (int ox = 0; ox < dw; ox++) {
        long[] sum = new long[3];
        for (int sy = 0; sy < sh; sy++) {
          long wy = overlap((long) oy * sh, (long) (oy + 1) * sh, (long) sy * dh, (long) (sy + 1) * dh);
          if (wy == 0) continue;
          for (int sx = 0; sx < sw; sx++) {
            long wx = overlap((long) ox * sw, (long) (ox + 1) * sw, (long) sx * dw, (long) (sx + 1) * dw);
            if (wx == 0) continue;
            int p = src[sy * sw + sx];
            double a = (p >>> 24) / 255.0;
            for (int c = 0; c < 3; c++) {
              int shift = 16 - 8 * c;
              long v = Math.round(((p >> shift) & 0xFF) * a + ((background >> shift) & 0xFF) * (1 - a));
              sum[c] += wx * wy * v;
            }
          }
        }
        long den = (long) sw * sh;
        int word = 0xFF000000;
        for (int c = 0; c < 3; c++) word |= (int) ((2 * sum[c] + den) / (2 * den)) << (16 - 8 * c);
        out[oy * dw + ox] = word;
      }
    }
    return out;
  }

  static long overlap(long lo, long hi, long a, long b) {
    return Math.max(0, Math.min(hi, b) - Math.max(lo, a));
  }

  static int[] randomPicture(int n, SplittableRandom r) {
    int[] p = new int[n];
    for (int i = 0; i < n; i++) {
      int a = r.nextInt(4) == 0 ? r.nextInt(256) : 255; // a quarter of them see-through
      p[i] = a << 24 | r.nextInt(1 << 24);
    }
    return p;
  }

  @Test
  void scaleEqualsTheModelOnRandomPictures() {
    SplittableRandom r = new SplittableRandom(2026);
    int[][] sizes = {
      {7, 5, 3, 2}, {2000, 3, 576, 1}, {13, 17, 13, 5}, {11, 1, 29, 3}, {31, 37, 32, 38},
      {1, 1, 9, 9}, {40, 30, 1, 1}, {96, 40, 64, 27}, {25, 64, 8, 20},
      // More than 257 source rows to an output's height: sums too big to pack two to an int.
      {5, 263, 3, 2}, {3, 300, 2, 7}, {300, 4, 7, 300},
    };
    for (int[] s : sizes) {
      int[] src = randomPicture(s[0] * s[1], r);
      int bg = r.nextInt(1 << 24);
      assertArrayEquals(model(src, s[0], s[1], s[2], s[3], bg),
          ImageOps.scale(src, s[0], s[1], s[2], s[3], bg), java.util.Arrays.toString(s));
    }
    for (int k = 0; k < 40; k++) {
      int sw = 1 + r.nextInt(60), sh = 1 + r.nextInt(40), dw = 1 + r.nextInt(60), dh = 1 + r.nextInt(40);
      int[] src = randomPicture(sw * sh, r);
      assertArrayEquals(model(src, sw, sh, dw, dh, 0xFFFFFF), ImageOps.scale(src, sw, sh, dw, dh, 0xFFFFFF),
          sw + "×" + sh + " → " + dw + "×" + dh);
    }
    // Opaque pictures, and pictures see-through in bands of rows only: the scaler checks the
    // rows' alpha in more than one way and switches between them at the bands' edges.
    for (int k = 0; k < 40; k++) {
      int sw = 1 + r.nextInt(80), sh = 2 + r.nextInt(90), dw = 1 + r.nextInt(40), dh = 1 + r.nextInt(30);
      int[] src = randomPicture(sw * sh, r);
      int bandTop = r.nextInt(sh), bandEnd = bandTop + r.nextInt(sh - bandTop + 1);
      for (int y = 0; y < sh; y++) {
        if (k % 2 == 0 || y < bandTop || y >= bandEnd) {
          for (int x = 0; x < sw; x++) src[y * sw + x] |= 0xFF000000;
        }
      }
      assertArrayEquals(model(src, sw, sh, dw, dh, 0x336699), ImageOps.scale(src, sw, sh, dw, dh, 0x336699),
          sw + "×" + sh + " → " + dw + "×" + dh + ", see-through rows " + bandTop + ".." + bandEnd);
    }
    // Long see-through stretches, over many output rows: {w, h, new w, new h, band top, end}.
    int[][] bands = {{40, 400, 7, 120, 50, 300}, {33, 500, 5, 250, 0, 500}, {20, 300, 3, 299, 17, 283},
        {9, 240, 4, 60, 0, 1}, {9, 240, 4, 60, 239, 240}, {16, 256, 5, 100, 100, 101}};
    for (int[] c : bands) {
      int[] src = randomPicture(c[0] * c[1], r);
      for (int y = 0; y < c[1]; y++) {
        for (int x = 0; x < c[0]; x++) {
          if (y < c[4] || y >= c[5]) {
            src[y * c[0] + x] |= 0xFF000000;
          } else if (x == 0) {
            src[y * c[0]] &= 0x7FFFFFFF; // at least one see-through pixel in every band row
          }
        }
      }
      assertArrayEquals(model(src, c[0], c[1], c[2], c[3], 0xFFFFFF),
          ImageOps.scale(src, c[0], c[1], c[2], c[3], 0xFFFFFF), java.util.Arrays.toString(c));
    }
  }

  /**
   * The scaler as the documentation describes it, step by step and nothing more: every pixel
   * put on the background, c' = (c·a + bg·(255 − a)) / 255 rounded to nearest, into a picture
   * of its own; then each output pixel the weighted mean of that picture, each source pixel
   * weighted by its overlap with the output's area (lengths on a grid where the source is
   * newWidth units a pixel and the output width units), rounded once, halves up.
   */
  static final class Literal {
    static int[] composite(int[] src, int n, int background) {
      int[] out = new int[n];
      for (int i = 0; i < n; i++) {
        int a = src[i] >>> 24;
        int word = 0xFF000000;
        for (int shift = 16; shift >= 0; shift -= 8) {
          int c = (src[i] >> shift) & 0xFF;
          int bg = (background >> shift) & 0xFF;
          word |= (c * a + bg * (255 - a) + 127) / 255 << shift;
        }
        out[i] = word;
      }
      return out;
    }

    static int[] scale(int[] src, int sw, int sh, int dw, int dh, int background) {
      int[] flat = composite(src, sw * sh, background);
      int[] out = new int[dw * dh];
      long area = (long) sw * sh;
      for (int oy = 0; oy < dh; oy++) {
        // Output row oy covers [oy·sh, (oy + 1)·sh); source row sy covers [sy·dh, (sy + 1)·dh).
        int sy0 = (int) ((long) oy * sh / dh);
        int sy1 = (int) (((long) (oy + 1) * sh - 1) / dh);
        for (int ox = 0; ox < dw; ox++) {
          int sx0 = (int) ((long) ox * sw / dw);
          int sx1 = (int) (((long) (ox + 1) * sw - 1) / dw);
          long[] sum = new long[3];
          for (int sy = sy0; sy <= sy1; sy++) {
            long wy = overlap((long) oy * sh, (long) (oy + 1) * sh, (long) sy * dh, (long) (sy + 1) * dh);
            for (int sx = sx0; sx <= sx1; sx++) {
              long wx = overlap((long) ox * sw, (long) (ox + 1) * sw, (long) sx * dw, (long) (sx + 1) * dw);
              int p = flat[sy * sw + sx];
              sum[0] += wx * wy * ((p >> 16) & 0xFF);
              sum[1] += wx * wy * ((p >> 8) & 0xFF);
              sum[2] += wx * wy * (p & 0xFF);
            }
          }
          out[oy * dw + ox] = 0xFF000000
              | (int) ((2 * sum[0] + area) / (2 * area)) << 16
              | (int) ((2 * sum[1] + area) / (2 * area)) << 8
              | (int) ((2 * sum[2] + area) / (2 * area));
        }
      }
      return out;
    }
  }

  /** Alpha of every kind: any value, opaque, clear, the two next to them, or by rows. */
  static int[] alphaPicture(int sw, int sh, int kind, SplittableRandom r) {
    int[] p = new int[sw * sh];
    int[] edge = {0, 1, 254, 255};
    for (int y = 0; y < sh; y++) {
      boolean rowSeeThrough = r.nextInt(3) == 0;
      for (int x = 0; x < sw; x++) {
        int a;
        switch (kind) {
          case 0: a = r.nextInt(256); break; // any alpha
          case 1: a = 255; break; // opaque
          case 2: a = 0; break; // clear, colour left in
          case 3: a = edge[r.nextInt(4)]; break;
          case 4: a = rowSeeThrough ? r.nextInt(256) : 255; break; // some rows see-through
          default: a = r.nextInt(16) == 0 ? r.nextInt(255) : 255; // a few pixels
        }
        p[y * sw + x] = a << 24 | r.nextInt(1 << 24);
      }
    }
    return p;
  }

  @Test
  void scaleEqualsTheLiteralCompositeThenAverage() {
    SplittableRandom r = new SplittableRandom(576);
    // {width, height, new width, new height}: factors that do not divide, odd sizes, one pixel
    // to and from, enlarging and mixed, an output row of more than 257 source rows (planar
    // sums), and the photo the benchmark scales.
    int[][] sizes = {
      {1, 1, 1, 1}, {1, 1, 3, 2}, {1, 1, 1, 7}, {9, 7, 1, 1}, {1, 9, 1, 4}, {9, 1, 4, 1},
      {2000, 1500, 576, 432}, {2001, 17, 577, 5}, {577, 33, 384, 21}, {125, 36, 36, 125},
      {7, 3, 11, 5}, {3, 7, 2, 19}, {384, 2, 576, 3}, {97, 89, 96, 88}, {96, 88, 97, 89},
      {33, 530, 7, 2}, {5, 300, 5, 1}, {64, 64, 64, 63}, {63, 64, 64, 64}, {1000, 3, 999, 1},
      // Weights' total 20011 · 257 near the top of the 32-bit sums, and d × a two-column group
      // of bright pixels past 2³¹ on the way.
      {20011, 257, 20010, 1},
    };
    for (int[] c : sizes) {
      for (int kind = 0; kind < 6; kind++) {
        if (c[0] * c[1] > 100_000 && kind % 2 == 1) continue; // the big one: fewer kinds
        int[] src = alphaPicture(c[0], c[1], kind, r);
        if (c[0] * c[1] > 1_000_000) {
          for (int i = 0; i < src.length; i++) src[i] |= 0xF0F0F0;
        }
        int bg = kind == 0 ? 0xFFFFFF : r.nextInt();
        int[] before = src.clone();
        assertArrayEquals(Literal.scale(src, c[0], c[1], c[2], c[3], bg),
            ImageOps.scale(src, c[0], c[1], c[2], c[3], bg),
            java.util.Arrays.toString(c) + ", alpha kind " + kind + ", background "
                + Integer.toHexString(bg));
        assertArrayEquals(before, src, "input unchanged");
      }
    }
    for (int k = 0; k < 150; k++) {
      int sw = 1 + r.nextInt(k < 100 ? 50 : 400);
      int sh = 1 + r.nextInt(k < 100 ? 50 : 300);
      int dw = 1 + r.nextInt(k % 3 == 0 ? 2 * sw : sw);
      int dh = 1 + r.nextInt(k % 3 == 0 ? 2 * sh : sh);
      int kind = k % 6;
      int[] src = alphaPicture(sw, sh, kind, r);
      int bg = r.nextInt();
      assertArrayEquals(Literal.scale(src, sw, sh, dw, dh, bg), ImageOps.scale(src, sw, sh, dw, dh, bg),
          sw + "×" + sh + " → " + dw + "×" + dh + ", alpha kind " + kind);
    }
  }

  @Test
  void literalReferenceAgreesWithTheModel() {
    // Two references written two ways (doubles for compositing, whole-picture loops) must agree,
    // so that neither hides a slip behind the other.
    SplittableRandom r = new SplittableRandom(17);
    int[][] sizes = {{7, 5, 3, 2}, {11, 1, 29, 3}, {1, 1, 9, 9}, {31, 37, 32, 38}, {40, 30, 1, 1}};
    for (int[] c : sizes) {
      int[] src = alphaPicture(c[0], c[1], 0, r);
      int bg = r.nextInt(1 << 24);
      assertArrayEquals(model(src, c[0], c[1], c[2], c[3], bg), Literal.scale(src, c[0], c[1], c[2], c[3], bg),
          java.util.Arrays.toString(c));
    }
  }

  @Test
  void divisionByTheTotalIsAMultiplication() {
    // floor(v / t) = (v · magic(t)) >>> 55 for every sum v < 256·t a scaler can divide: every v
    // for these totals, and around every multiple of t for the largest total of the 32-bit path.
    long[] totals = {1, 2, 3, 7, 255, 256, 257, 1000, 9999, 15625, 65521};
    for (long t : totals) {
      long m = AreaScaler.magic(t);
      for (long v = 0; v < 256 * t; v++) {
        if ((v * m >>> 55) != v / t) assertEquals(v / t, v * m >>> 55, v + " / " + t);
      }
    }
    for (long t : new long[] {Integer.MAX_VALUE / 258, Integer.MAX_VALUE / 258 - 1, 8_388_607}) {
      long m = AreaScaler.magic(t);
      for (long q = 0; q < 256; q++) {
        for (long v = Math.max(0, q * t - 2); v <= q * t + 2 && v < 256 * t; v++) {
          assertEquals(v / t, v * m >>> 55, v + " / " + t);
        }
      }
      assertEquals(255, (256 * t - 1) * m >>> 55, "the largest sum / " + t);
    }
  }

  @Test
  void scaleWithSumsBeyondAnInt() {
    // 8191 × 1031 → 3 × 2: no common factor, 8191 · 1031 · 255 is past 2³¹, the 64-bit path.
    SplittableRandom r = new SplittableRandom(9);
    int sw = 8191, sh = 1031;
    int[] src = new int[sw * sh];
    for (int i = 0; i < src.length; i++) src[i] = 0xFF000000 | r.nextInt(1 << 24);
    assertArrayEquals(model(src, sw, sh, 3, 2, 0), ImageOps.scale(src, sw, sh, 3, 2, 0));
  }

  @Test
  void proportionalHeightRoundsHalvesUp() {
    long[][] table = {{2000, 1500, 576, 432}, {3, 1, 2, 1}, {20, 20000, 384, 384000},
        {600, 300, 384, 192}, {4, 1, 2, 1}, {4, 3, 2, 2}, {1000, 1, 384, 1}, {5, 3, 2, 1},
        {1000, 500, 384, 192}, {100, 3, 576, 17}, {4000, 1, 10, 1}};
    for (long[] c : table) {
      assertEquals(c[3], ImageOps.proportionalHeight((int) c[0], (int) c[1], (int) c[2]),
          c[0] + "×" + c[1] + " at " + c[2]);
    }
  }

  @Test
  void badSizesNameTheirNumbers() {
    Object[][] table = {
      {(Runnable) () -> ImageOps.scale(new int[4], 2, 2, 0, 1, 0), "0 × 1"},
      {(Runnable) () -> ImageOps.scale(new int[3], 2, 2, 1, 1, 0), "3 elements"},
      {(Runnable) () -> ImageOps.composite(new int[4], 0, 4, 0), "0 × 4"},
      {(Runnable) () -> ImageOps.composite(new int[4], 4, -1, 0), "4 × -1"},
      {(Runnable) () -> ImageOps.scale(new int[1], 1, 1, 65536, 65536, 0), "65536 × 65536"},
      {(Runnable) () -> ImageOps.proportionalHeight(0, 5, 384), "0 × 5"},
      {(Runnable) () -> ImageOps.proportionalHeight(5, 5, 0), "at 0 columns"},
    };
    for (Object[] c : table) {
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class, ((Runnable) c[0])::run);
      assertTrue(e.getMessage().contains((String) c[1]), e.getMessage());
    }
    assertThrows(NullPointerException.class, () -> ImageOps.composite(null, 1, 1, 0));
  }
}
