package cn.tarnwick.kesta.bench;

import cn.tarnwick.kesta.util.BitmapJniUtil;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.SplittableRandom;

/**
 * What a call through the JNI path costs, end to end, per pixel; and how much of it the VM's
 * side of the frame takes: the same frame with no filter (NoopFrames: argument checks, element
 * buffers acquired and released, result array made and filled), and, as a JNI-free proxy, plain
 * System.arraycopy of the same arrays as often as HotSpot copies them (it always hands out
 * copies). Beside them the core filter alone, on plain native buffers in the same process
 * (NoopFrames.coreNanos): call − core is what the JNI path adds.
 *
 * <p>Then the print layer ({@link PrintBench}).
 *
 * <p>Usage: java -Djava.library.path=BUILD:BUILD/java -jar jnibench.jar [seconds per figure]
 * [--print: the print layer only] [--jobs: its table of whole jobs only] [--against=DIR: whole
 * jobs against the print layer whose class files are in DIR, in turn in one JVM]
 */
public final class JniBench {
  private JniBench() {}

  interface Body {
    void run();
  }

  /** Median nanoseconds of one run of {@code body}, restoring the inputs before each. */
  static double median(Runnable restore, Body body, double seconds) {
    for (int i = 0; i < 5; i++) {
      restore.run();
      body.run();
    }
    List<Long> times = new ArrayList<>();
    long budget = (long) (seconds * 1e9);
    long spent = 0;
    while (times.size() < 5 || (spent < budget && times.size() < 2000)) {
      restore.run();
      long t = System.nanoTime();
      body.run();
      long d = System.nanoTime() - t;
      times.add(d);
      spent += d;
    }
    long[] sorted = times.stream().mapToLong(Long::longValue).sorted().toArray();
    return sorted[sorted.length / 2];
  }

  static int[] scene(int w, int h) {
    SplittableRandom r = new SplittableRandom(42);
    int[] p = new int[w * h];
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        int g = (x * 255 / Math.max(1, w - 1) + (y / 16 % 2) * 60 + r.nextInt(40)) & 0xFF;
        p[y * w + x] = 0xFF000000 | (g << 16) | ((255 - g) << 8) | (g ^ 0x5A);
      }
    }
    return p;
  }

  public static void main(String[] args) {
    double seconds = 0.4;
    boolean printOnly = false;
    boolean jobsOnly = false;
    String against = null;
    for (String a : args) {
      if (a.equals("--print")) {
        printOnly = true;
      } else if (a.equals("--jobs")) {
        jobsOnly = true;
      } else if (a.startsWith("--against=")) {
        against = a.substring("--against=".length());
      } else {
        seconds = Double.parseDouble(a);
      }
    }
    if (against != null) {
      LayerVersus.run(against, seconds);
      return;
    }
    if (jobsOnly) {
      PrintBench.jobs(seconds);
      return;
    }
    if (!printOnly) methods(seconds);
    PrintBench.run(seconds);
  }

  static void methods(double seconds) {
    int[][] sizes = {{576, 1024}, {2000, 1500}};
    System.out.println("JNI path, ns per pixel (median call), HotSpot " + System.getProperty("java.vm.version"));
    System.out.printf(Locale.ROOT, "%-24s %-10s %8s %8s %8s %8s %7s %9s%n",
        "method", "size", "call", "core", "call-core", "frame", "frame%", "arraycopy");
    for (int[] size : sizes) {
      int w = size[0];
      int h = size[1];
      int n = w * h;
      int padded = (w + 7) / 8 * 8;
      int[] picture = scene(w, h);
      int[] a = new int[n];
      int[] b = new int[n];
      int[] tmp = new int[n];
      int[] dithered = BitmapJniUtil.doDither(picture.clone(), w, h);
      byte[] dots = BitmapJniUtil.convertArgbToGrayscale(dithered, w, h, padded);
      byte[] dotsTmp = new byte[dots.length];
      Runnable restoreOne = () -> System.arraycopy(picture, 0, a, 0, n);
      Runnable restoreTwo = () -> {
        System.arraycopy(picture, 0, a, 0, n);
        System.arraycopy(picture, 0, b, 0, n);
      };
      Runnable none = () -> {};

      // The VM's copies of an in-place call: elements out, elements back (mode 0), result in.
      Body copyOne = () -> {
        int[] r = new int[n];
        System.arraycopy(a, 0, tmp, 0, n);
        System.arraycopy(tmp, 0, a, 0, n);
        System.arraycopy(tmp, 0, r, 0, n);
      };
      // Two pictures: both out, both back (a read-only one goes back unwritten), result in.
      Body copyTwo = () -> {
        int[] r = new int[n];
        System.arraycopy(a, 0, tmp, 0, n);
        System.arraycopy(b, 0, tmp, 0, n);
        System.arraycopy(tmp, 0, a, 0, n);
        System.arraycopy(tmp, 0, b, 0, n);
        System.arraycopy(tmp, 0, r, 0, n);
      };
      Body copyDots = () -> {
        byte[] r = new byte[h * padded];
        System.arraycopy(a, 0, tmp, 0, n);
        System.arraycopy(dots, 0, r, 0, r.length);
      };
      Body copyPack = () -> {
        byte[] r = new byte[dots.length];
        System.arraycopy(dots, 0, dotsTmp, 0, dots.length);
        System.arraycopy(dotsTmp, 0, r, 0, r.length);
      };
      Body frameOne = () -> NoopFrames.inPlace(a, w, h);
      Body frameTwoWritten = () -> NoopFrames.twoPictures(a, b, w, h, true);
      Body frameTwoRead = () -> NoopFrames.twoPictures(a, b, w, h, false);
      // convertGray takes two buffers of the one array: read from the first, write the second.
      Body frameSameTwice = () -> NoopFrames.twoPictures(a, a, w, h, false);

      Object[][] rows = {
        {"convertGray", restoreOne, (Body) () -> BitmapJniUtil.convertGray(a, w, h), frameSameTwice, copyTwo, 0},
        {"convertSingle", restoreOne, (Body) () -> BitmapJniUtil.convertSingle(a, w, h), frameOne, copyOne, 1},
        {"convertInk", restoreOne, (Body) () -> BitmapJniUtil.convertInk(a, w, h), frameOne, copyOne, 2},
        {"convertNegative", restoreOne, (Body) () -> BitmapJniUtil.convertNegative(a, w, h), frameOne, copyOne, 3},
        {"convertRelief", restoreOne, (Body) () -> BitmapJniUtil.convertRelief(a, w, h), frameOne, copyOne, 4},
        {"convertStrokeByArr", restoreTwo,
          (Body) () -> BitmapJniUtil.convertStrokeByArr(a, b, w, h, true), frameTwoWritten, copyTwo, 5},
        {"convertSketch", restoreTwo,
          (Body) () -> BitmapJniUtil.convertSketch(b, a, w, h), frameTwoWritten, copyTwo, 6},
        {"wordEnhance r7", restoreTwo,
          (Body) () -> BitmapJniUtil.wordEnhance(a, b, w, h, 7, 4), frameTwoRead, copyTwo, 7},
        {"ImageEnhance r7", restoreTwo,
          (Body) () -> BitmapJniUtil.ImageEnhance(a, b, w, h, 7, 4), frameTwoRead, copyTwo, 8},
        {"doDither", restoreOne, (Body) () -> BitmapJniUtil.doDither(a, w, h), frameOne, copyOne, 9},
        {"convertArgbToGrayscale", (Runnable) () -> System.arraycopy(dithered, 0, a, 0, n),
          (Body) () -> BitmapJniUtil.convertArgbToGrayscale(a, w, h, padded),
          (Body) () -> NoopFrames.intsToBytes(a, n, h * padded), copyDots, 10},
        {"createRawMonochromeData", none,
          (Body) () -> BitmapJniUtil.createRawMonochromeData(dots, dots.length),
          (Body) () -> NoopFrames.bytesToBytes(dots, dots.length), copyPack, 11},
      };
      for (Object[] row : rows) {
        String name = (String) row[0];
        Runnable restore = (Runnable) row[1];
        double call;
        try {
          call = median(restore, (Body) row[2], seconds) / n;
        } catch (RuntimeException | OutOfMemoryError e) {
          System.out.printf(Locale.ROOT, "%-24s %-10s  (not available: %s)%n", name, w + "x" + h,
              e.getClass().getSimpleName());
          continue;
        }
        double frame = median(restore, (Body) row[3], seconds) / n;
        double copy = median(restore, (Body) row[4], seconds) / n;
        int reps = (int) Math.max(5, Math.min(200, seconds * 1e9 / Math.max(1, call * n)));
        double core = NoopFrames.coreNanos((int) row[5], picture, w, h, reps) / n;
        System.out.printf(Locale.ROOT, "%-24s %-10s %8.3f %8.3f %9.3f %8.3f %6.0f%% %9.3f%n",
            name, w + "x" + h, call, core, call - core, frame, 100 * frame / call, copy);
      }
      Arrays.fill(tmp, 0);
    }
    System.out.println("call: the method end to end through JNI; core: its filter alone on plain");
    System.out.println("native buffers, same process; frame: the same JNI frame with no filter;");
    System.out.println("arraycopy: System.arraycopy of the arrays as often as the VM copies them.");
  }
}
