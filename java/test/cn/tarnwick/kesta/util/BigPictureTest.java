package cn.tarnwick.kesta.util;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.fail;

import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * A 6000 × 6000 picture (144 MB of words) through every method, from a thread with a 256 KB
 * stack as an app's worker thread may have: nothing of picture size may live on the stack.
 * Each result is checked against the same method run on a crop of the picture wherever the
 * crop gives the same values (every filter reads only nearby pixels, or pixels earlier in its
 * walk), and for its form everywhere else.
 */
@Tag("big")
class BigPictureTest {
  static final int W = 6000;
  static final int H = 6000;
  static final int N = W * H;
  static final int RADIUS = 2;
  static final int MAX_GAIN = 4;

  static int[] crop(int[] p, int width, int x0, int y0, int cw, int ch) {
    int[] c = new int[cw * ch];
    for (int y = 0; y < ch; y++) System.arraycopy(p, (y0 + y) * width + x0, c, y * cw, cw);
    return c;
  }

  /** Compares big[x0 + i, y0 + j] with small[i, j] for i in [i0, i1), j in [j0, j1). */
  static void assertRegion(
      String what, int[] big, int x0, int y0, int[] small, int cw, int i0, int i1, int j0, int j1) {
    for (int j = j0; j < j1; j++) {
      for (int i = i0; i < i1; i++) {
        int b = big[(y0 + j) * W + x0 + i];
        int s = small[j * cw + i];
        if (b != s) {
          fail(what + " at (" + (x0 + i) + ", " + (y0 + j) + "): " + Fixtures.hex(b)
              + ", the crop gives " + Fixtures.hex(s));
        }
      }
    }
  }

  // Crops: a corner, the far corner, one in the middle; x0, y0, width, height.
  static final int[][] CROPS = {{0, 0, 64, 48}, {W - 50, H - 40, 50, 40}, {2999, 3001, 37, 29}};

  @Test
  void everyMethodOnA6000By6000PictureFromASmallStackThread() throws Throwable {
    AtomicReference<Throwable> failure = new AtomicReference<>();
    Thread worker =
        new Thread(
            null,
            () -> {
              try {
                runAll();
              } catch (Throwable e) {
                failure.set(e);
              }
            },
            "big-picture",
            256 * 1024);
    worker.start();
    worker.join();
    if (failure.get() != null) throw failure.get();
  }

  static void runAll() {
    int[] base = Fixtures.noise(N, 6000);
    long t0 = System.nanoTime();

    for (Methods m :
        new Methods[] {
          Methods.CONVERT_GRAY, Methods.CONVERT_SINGLE, Methods.CONVERT_INK,
          Methods.CONVERT_NEGATIVE
        }) {
      int[] out = (int[]) m.call(new Object[] {base.clone(), W, H});
      assertEquals(N, out.length);
      for (int[] c : CROPS) {
        int[] small = (int[]) m.call(new Object[] {crop(base, W, c[0], c[1], c[2], c[3]), c[2], c[3]});
        assertRegion(m.javaName, out, c[0], c[1], small, c[2], 0, c[2], 0, c[3]);
      }
      log(m.javaName, t0);
    }

    {
      // The relief walks column by column: the first columns, at full height, are a picture of
      // their own; later columns differ only at their first two visits, which refer back.
      int[] out = BitmapJniUtil.convertRelief(base.clone(), W, H);
      assertEquals(N, out.length);
      for (int x0 : new int[] {0, W - 3}) {
        int[] small = BitmapJniUtil.convertRelief(crop(base, W, x0, 0, 3, H), 3, H);
        assertRegion("relief", out, x0, 0, small, 3, 0, 1, x0 == 0 ? 0 : 2, H);
        assertRegion("relief", out, x0, 0, small, 3, 1, 3, 0, H);
      }
      log("convertRelief", t0);
    }

    {
      int[] pixels = base.clone();
      int[] out = BitmapJniUtil.convertStrokeByArr(pixels, new int[N], W, H, true);
      assertEquals(N, out.length);
      for (int[] c : CROPS) {
        int[] small =
            BitmapJniUtil.convertStrokeByArr(
                crop(base, W, c[0], c[1], c[2], c[3]), new int[c[2] * c[3]], c[2], c[3], true);
        // The crop's own border is border to it only; inside, each value sees 3 × 3 pixels.
        int i0 = c[0] == 0 ? 0 : 1;
        int j0 = c[1] == 0 ? 0 : 1;
        int i1 = c[0] + c[2] == W ? c[2] : c[2] - 1;
        int j1 = c[1] + c[3] == H ? c[3] : c[3] - 1;
        assertRegion("strokes", out, c[0], c[1], small, c[2], i0, i1, j0, j1);
      }
      for (int y = 0; y < H; y++) assertEquals(0, out[y * W + W - 1], "right-most column");
      assertRegion("strokes: gray pixels", pixels, 0, 0,
          BitmapJniUtil.convertGray(crop(base, W, 0, 0, 64, 48), 64, 48), 64, 0, 64, 0, 48);
      log("convertStrokeByArr", t0);
    }

    {
      // The blur runs along rows, then down columns, each reading 60 pixels ahead: the top
      // 200 rows give the same values as the whole picture in rows 0 to 139.
      int[] pixels = base.clone();
      int[] out = BitmapJniUtil.convertSketch(new int[N], pixels, W, H);
      assertEquals(N, out.length);
      int rows = 200;
      int[] topPixels = crop(base, W, 0, 0, W, rows);
      int[] small = BitmapJniUtil.convertSketch(new int[W * rows], topPixels, W, rows);
      assertRegion("sketch", out, 0, 0, small, W, 0, W, 0, rows - 60);
      assertRegion("sketch: blurred values", pixels, 0, 0, topPixels, W, 0, W, 0, rows - 60);
      for (int i = 0; i < N; i += 997) {
        assertEquals((out[i] & 0xFF) * 0x010101 | 0xFF000000, out[i], "opaque gray at " + i);
      }
      log("convertSketch", t0);
    }

    // The enhancements see a window of 5 × 5 pixels. For the image enhancement the gain is
    // also scaled by the channel's variance over the whole picture, but on noise that variance
    // (about 5461) over any window's deviation (at most 127.5) is far above maxGain 4, so the
    // cap decides the gain in the crop and in the whole picture alike.
    for (Methods m : new Methods[] {Methods.WORD_ENHANCE, Methods.IMAGE_ENHANCE}) {
      int marker = 0x13579BDF;
      int[] dst = Fixtures.filled(N, marker);
      int[] out = (int[]) m.call(new Object[] {base, dst, W, H, RADIUS, MAX_GAIN});
      assertEquals(N, out.length);
      for (int[] c : CROPS) {
        int[] small =
            (int[]) m.call(new Object[] {
              crop(base, W, c[0], c[1], c[2], c[3]), Fixtures.filled(c[2] * c[3], marker),
              c[2], c[3], RADIUS, MAX_GAIN});
        int i0 = RADIUS;
        int j0 = RADIUS;
        int i1 = c[2] - RADIUS - 1;
        int j1 = c[3] - RADIUS - 1;
        assertRegion(m.javaName, out, c[0], c[1], small, c[2], i0, i1, j0, j1);
      }
      for (int x = 0; x < W; x += 7) {
        assertEquals(marker, out[x], "top row untouched");
        assertEquals(marker, out[(H - 1) * W + x], "bottom row untouched");
      }
      log(m.javaName, t0);
    }

    int[] dithered;
    {
      dithered = BitmapJniUtil.doDither(base.clone(), W, H);
      assertEquals(N, dithered.length);
      for (int i = 0; i < N; i++) {
        int v = dithered[i];
        if (v != 0x00FFFFFF && v != 0) fail("dithered word " + Fixtures.hex(v) + " at " + i);
      }
      // The error flows right and down only: the top rows at full width are a picture alone.
      int rows = 16;
      int[] small = BitmapJniUtil.doDither(crop(base, W, 0, 0, W, rows), W, rows);
      assertRegion("dither", dithered, 0, 0, small, W, 0, W, 0, rows);
      log("doDither", t0);
    }

    int padded = W + 8;
    byte[] dots = BitmapJniUtil.convertArgbToGrayscale(dithered, W, H, padded);
    assertEquals((long) H * padded, dots.length);
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < padded; x++) {
        int d = dots[y * padded + x];
        int expected = x >= W ? 1 : (dithered[y * W + x] & 0xFF) > 127 ? 1 : 0;
        if (d != expected) fail("dot (" + x + ", " + y + ") is " + d);
      }
    }
    log("convertArgbToGrayscale", t0);

    byte[] packed = BitmapJniUtil.createRawMonochromeData(dots, dots.length);
    assertEquals(dots.length, packed.length);
    int prefix = 16 * padded;
    byte[] head = BitmapJniUtil.createRawMonochromeData(java.util.Arrays.copyOf(dots, prefix), prefix);
    for (int i = 0; i < prefix / 8; i++) assertEquals(head[i], packed[i], "packed byte " + i);
    for (int i = dots.length / 8; i < packed.length; i++) {
      if (packed[i] != 0) fail("byte " + i + " after the packed dots is " + packed[i]);
    }
    int lightBits = 0;
    for (int i = 0; i < dots.length / 8; i++) lightBits += Integer.bitCount(packed[i] & 0xFF);
    int lightDots = 0;
    for (byte d : dots) lightDots += d;
    assertEquals(lightDots, lightBits, "one set bit per light dot");
    log("createRawMonochromeData", t0);
  }

  static void log(String what, long t0) {
    System.out.printf("big picture: %s done at %.1f s%n", what, (System.nanoTime() - t0) / 1e9);
  }
}
