package cn.tarnwick.kesta.print;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import cn.tarnwick.kesta.util.BitmapJniUtil;
import java.util.ArrayList;
import java.util.List;
import java.util.SplittableRandom;
import org.junit.jupiter.api.Test;

/** The layer's own halftones, each against a plain reference written from its description. */
class HalftoneTest {
  static final int WHITE = 0x00FFFFFF;

  /** Gray below the level prints black. */
  static int[] thresholdReference(int[] gray, int w, int h, int level) {
    int[] out = new int[w * h];
    for (int i = 0; i < w * h; i++) out[i] = (gray[i] & 0xFF) < level ? 0 : WHITE;
    return out;
  }

  /** The 8 × 8 Bayer matrix built by its recursion, M2n = [4M, 4M + 2; 4M + 3, 4M + 1]. */
  static int[][] bayer(int n) {
    if (n == 1) return new int[][] {{0}};
    int[][] m = bayer(n / 2);
    int[][] out = new int[n][n];
    int[][] add = {{0, 2}, {3, 1}};
    for (int y = 0; y < n; y++) {
      for (int x = 0; x < n; x++) out[y][x] = 4 * m[y % (n / 2)][x % (n / 2)] + add[y / (n / 2)][x / (n / 2)];
    }
    return out;
  }

  /** Black where the gray is below the cell's threshold (M + 1/2) · 256 / 64. */
  static int[] orderedReference(int[] gray, int w, int h) {
    int[][] m = bayer(8);
    int[] out = new int[w * h];
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        double t = (m[y % 8][x % 8] + 0.5) * 256 / 64;
        out[y * w + x] = (gray[y * w + x] & 0xFF) < t ? 0 : WHITE;
      }
    }
    return out;
  }

  /** Atkinson on a whole picture of values: 1/8 of each dot's error to six neighbours. */
  static int[] atkinsonReference(int[] gray, int w, int h) {
    int[][] v = new int[h][w];
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) v[y][x] = gray[y * w + x] & 0xFF;
    }
    int[][] to = {{1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {0, 2}};
    int[] out = new int[w * h];
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        int old = v[y][x];
        int now = old < 128 ? 0 : 255;
        out[y * w + x] = now == 0 ? 0 : WHITE;
        int share = (old - now) / 8;
        for (int[] d : to) {
          int nx = x + d[0];
          int ny = y + d[1];
          if (nx >= 0 && nx < w && ny < h) v[ny][nx] += share;
        }
      }
    }
    return out;
  }

  /** Random grays, flat fields, the levels around every threshold, ramps; alpha bytes random. */
  static List<int[]> pictures(int w, int h, long seed) {
    SplittableRandom r = new SplittableRandom(seed);
    List<int[]> out = new ArrayList<>();
    int[] noise = new int[w * h];
    int[] ramp = new int[w * h];
    int[] edges = new int[w * h];
    for (int i = 0; i < w * h; i++) {
      int alpha = r.nextInt(256) << 24;
      noise[i] = alpha | r.nextInt(256) * 0x010101;
      ramp[i] = alpha | (i * 255 / Math.max(1, w * h - 1)) * 0x010101;
      edges[i] = alpha | new int[] {0, 1, 2, 126, 127, 128, 129, 253, 254, 255}[r.nextInt(10)] * 0x010101;
    }
    out.add(noise);
    out.add(ramp);
    out.add(edges);
    for (int flat : new int[] {0, 64, 127, 128, 200, 255}) {
      int[] f = new int[w * h];
      java.util.Arrays.fill(f, 0xFF000000 | flat * 0x010101);
      out.add(f);
    }
    return out;
  }

  static int[] run(Halftone ht, int[] gray, int w, int h, int level) {
    int[] p = gray.clone();
    ht.apply(p, w, h, level);
    return p;
  }

  @Test
  void eachHalftoneEqualsItsReferenceBitForBit() {
    int[][] sizes = {{1, 1}, {1, 9}, {2, 3}, {3, 2}, {7, 5}, {8, 8}, {9, 17}, {31, 4}, {576, 40}};
    for (int[] s : sizes) {
      int w = s[0];
      int h = s[1];
      for (int[] gray : pictures(w, h, 31L * w + h)) {
        String what = w + "×" + h + " from " + Integer.toHexString(gray[0]);
        assertArrayEquals(orderedReference(gray, w, h), run(Halftone.ORDERED, gray, w, h, 0), what);
        assertArrayEquals(atkinsonReference(gray, w, h), run(Halftone.ATKINSON, gray, w, h, 0), what);
        for (int level : new int[] {0, 1, 2, 126, 127, 128, 129, 200, 255, 256}) {
          assertArrayEquals(thresholdReference(gray, w, h, level),
              run(Halftone.THRESHOLD, gray, w, h, level), what + " at " + level);
        }
      }
    }
  }

  @Test
  void theBayerMatrixIsTheStandardOne() {
    int[][] m = bayer(8);
    for (int y = 0; y < 8; y++) {
      for (int x = 0; x < 8; x++) assertEquals(m[y][x], Halftone.BAYER[y * 8 + x], x + "," + y);
    }
    // Flat grays: the fraction of black dots follows the level, in 64 steps.
    for (int g = 0; g < 256; g++) {
      int[] flat = new int[64];
      java.util.Arrays.fill(flat, g * 0x010101);
      int black = 0;
      for (int v : run(Halftone.ORDERED, flat, 8, 8, 0)) black += v == 0 ? 1 : 0;
      assertEquals(Math.max(0, Math.min(64, 64 - (g + 2) / 4)), black, "gray " + g);
    }
  }

  @Test
  void thresholdAt127PrintsWhatTheLibrarysConvertSinglePrints() {
    PrinterProfile p = PrinterProfile.builder(96).build();
    for (long seed = 1; seed <= 4; seed++) {
      int[] photo = PrintJobTest.scene(96, 50, seed);
      int[] lib = BitmapJniUtil.convertSingle(
          BitmapJniUtil.convertGray(ImageOps.composite(photo, 96, 50, 0xFFFFFF), 96, 50), 96, 50);
      Raster r = PrintJob.builder(photo, 96, 50).halftone(Halftone.THRESHOLD).build(p).raster();
      assertEquals(r, PrintJob.builder(photo, 96, 50).threshold(127).build(p).raster());
      for (int y = 0; y < 50; y++) {
        for (int x = 0; x < 96; x++) {
          assertEquals((lib[y * 96 + x] & 0xFF) <= 127, r.isBlack(x, y), x + "," + y);
        }
      }
    }
  }

  @Test
  void levelsZeroAnd256AndTheMiddleOfARamp() {
    int[] ramp = new int[256];
    for (int i = 0; i < 256; i++) ramp[i] = 0xFF000000 | i * 0x010101;
    PrinterProfile p = PrinterProfile.builder(256).build();
    assertEquals(0, PrintJob.builder(ramp, 256, 1).threshold(0).build(p).raster().blackDots());
    assertEquals(256, PrintJob.builder(ramp, 256, 1).threshold(256).build(p).raster().blackDots());
    Raster r = PrintJob.builder(ramp, 256, 1).threshold(100).build(p).raster();
    for (int x = 0; x < 256; x++) assertEquals(x < 100, r.isBlack(x, 0), "gray " + x);
    for (int bad : new int[] {-1, 257, Integer.MIN_VALUE}) {
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
          () -> PrintJob.builder(ramp, 256, 1).threshold(bad));
      assertTrue(e.getMessage().contains("level " + bad), e.getMessage());
    }
  }

  @Test
  void theOrderedPatternStartsAtThePicturesOwnTopLeftDot() {
    // A flat 128 gray centred on the head: its pattern is the picture's, not the head's.
    int[] flat = new int[13 * 11];
    java.util.Arrays.fill(flat, 0xFF808080);
    Raster r = PrintJob.builder(flat, 13, 11).halftone(Halftone.ORDERED).build(
        PrinterProfile.builder(40).build()).raster();
    int left = (40 - 13) / 2;
    int[][] m = bayer(8);
    for (int y = 0; y < 11; y++) {
      for (int x = 0; x < 40; x++) {
        boolean inside = x >= left && x < left + 13;
        assertEquals(inside && m[y % 8][(x - left) % 8] >= 32, r.isBlack(x, y), x + "," + y);
      }
    }
  }
}
