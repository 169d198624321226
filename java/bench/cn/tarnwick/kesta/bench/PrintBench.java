package cn.tarnwick.kesta.bench;

import cn.tarnwick.kesta.print.EscPos;
import cn.tarnwick.kesta.print.Halftone;
import cn.tarnwick.kesta.print.Halftones;
import cn.tarnwick.kesta.print.ImageOps;
import cn.tarnwick.kesta.print.PrintJob;
import cn.tarnwick.kesta.print.PrinterProfile;
import cn.tarnwick.kesta.print.Raster;
import cn.tarnwick.kesta.print.RasterCommand;
import cn.tarnwick.kesta.util.BitmapJniUtil;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * The print layer on a 2000 × 1500 photo for an 80 mm head (576 dots), each figure timed in
 * turn with its floor, so that both see the same load: compositing and scaling against a
 * System.arraycopy of the source int[]; the encoders against a copy of the packed bytes; the
 * whole job against the four native calls it makes, run in a row on the scaled picture; the
 * layer's own halftones against the library's doDither on the same gray picture.
 */
final class PrintBench {
  private PrintBench() {}

  static final int W = 2000;
  static final int H = 1500;
  static final int HEAD = 576;

  /**
   * The benchmark scene with its alpha replaced: see-through everywhere (alpha 40..239), or in
   * the top quarter only (alpha rising from 0 on the left to 254 on the right).
   */
  static int[] photo(boolean translucentEverywhere) {
    int[] p = JniBench.scene(W, H);
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) {
        int a = translucentEverywhere ? 40 + (x + y) % 200 : (y < H / 4 ? (x * 255 / W) : 255);
        p[y * W + x] = (p[y * W + x] & 0xFFFFFF) | a << 24;
      }
    }
    return p;
  }

  static void line(String what, double ms, String against, double floorMs, double ratio,
      double low, double high) {
    System.out.printf(Locale.ROOT, "%-44s %9.3f ms   %-30s %8.3f ms   %5.2f×  (%.2f–%.2f)%n",
        what, ms, against, floorMs, ratio, low, high);
  }

  static double median(List<Double> v) {
    return quantile(v, 0.5);
  }

  static double quantile(List<Double> v, double q) {
    double[] a = v.stream().mapToDouble(Double::doubleValue).sorted().toArray();
    return a[(int) (q * (a.length - 1) + 0.5)];
  }

  /**
   * {@code body} against its {@code floor}, run in turn so that both see the same load on a
   * shared machine, which goes first alternating from run to run: after as long again of
   * warming up, the medians of each, the median of the ratios of neighbouring runs (at least
   * 21 of them), and the ratios' quartiles in brackets.
   */
  static void versus(String what, JniBench.Body body, String against, JniBench.Body floor,
      int batch, double seconds) {
    List<Double> a = new ArrayList<>();
    List<Double> b = new ArrayList<>();
    List<Double> ratio = new ArrayList<>();
    long end = System.nanoTime() + (long) (2 * seconds * 1e9);
    for (int i = 0; a.size() < 21 || System.nanoTime() < end; i++) {
      boolean bodyFirst = i % 2 == 0;
      long t0 = System.nanoTime();
      for (int k = 0; k < batch; k++) {
        if (bodyFirst) body.run(); else floor.run();
      }
      long t1 = System.nanoTime();
      for (int k = 0; k < batch; k++) {
        if (bodyFirst) floor.run(); else body.run();
      }
      long t2 = System.nanoTime();
      if (i < 5 || System.nanoTime() < end - (long) (seconds * 1e9)) continue; // warming up
      long bodyNs = bodyFirst ? t1 - t0 : t2 - t1;
      long floorNs = bodyFirst ? t2 - t1 : t1 - t0;
      a.add(bodyNs / 1e6 / batch);
      b.add(floorNs / 1e6 / batch);
      ratio.add((double) bodyNs / floorNs);
    }
    line(what, median(a), against, median(b), median(ratio), quantile(ratio, 0.25),
        quantile(ratio, 0.75));
  }

  /** Median milliseconds, after as long again of warming up (the JIT compiles big loops late). */
  static double ms(Runnable restore, JniBench.Body body, double seconds) {
    JniBench.median(restore, body, seconds);
    return JniBench.median(restore, body, seconds) / 1e6;
  }

  /**
   * Whole jobs (build + escPos, GS v 0) on the pictures a printing app meets, each against its
   * floor timed in turn: a 4000 × 3000 photo against a System.arraycopy of its 48 MB source,
   * the 576 × 800 receipt scaled to 384 dots against the same receipt printed at 576 (no
   * scaling), and the small pictures on their own with the same job as the floor (the ratio
   * shows the noise). Threads as the environment says (KESTA_THREADS); only the API every
   * version of the layer has, so that an older jar runs the same table.
   */
  static void jobs(double seconds) {
    System.out.println();
    System.out.println("Print jobs, build + escPos (GS v 0), KESTA_THREADS="
        + System.getenv("KESTA_THREADS") + ", " + Runtime.getRuntime().availableProcessors()
        + " cores, HotSpot " + System.getProperty("java.vm.version"));
    int[] photo = JniBench.scene(4000, 3000);
    int[] sink = new int[photo.length];
    JniBench.Body copy = () -> System.arraycopy(photo, 0, sink, 0, photo.length);
    for (int head : new int[] {576, 384}) {
      PrinterProfile p = PrinterProfile.builder(head).build();
      versus("4000×3000 → " + head,
          () -> PrintJob.builder(photo, 4000, 3000).build(p).escPos(),
          "arraycopy of the source", copy, 1, seconds);
    }
    int[] receipt = JniBench.scene(576, 800);
    PrinterProfile p576 = PrinterProfile.builder(576).build();
    PrinterProfile p384 = PrinterProfile.builder(384).build();
    versus("576×800 receipt → 384",
        () -> PrintJob.builder(receipt, 576, 800).build(p384).escPos(),
        "the receipt at 576", () -> PrintJob.builder(receipt, 576, 800).build(p576).escPos(),
        10, seconds);
    int[][] small = {{384, 512, 384}, {384, 512, 300}, {512, 384, 384}, {200, 300, 384}};
    for (int[] c : small) {
      int[] pic = JniBench.scene(c[0], c[1]);
      PrinterProfile p = PrinterProfile.builder(c[2]).build();
      JniBench.Body job = () -> PrintJob.builder(pic, c[0], c[1]).build(p).escPos();
      versus(c[0] + "×" + c[1] + " → " + c[2] + " (against itself)", job, "the same job", job, 20,
          seconds);
    }
  }

  static void run(double seconds) {
    jobs(seconds);
    Runnable none = () -> {};
    int n = W * H;
    PrinterProfile printer = PrinterProfile.builder(HEAD).build();
    int rows = PrintJob.builder(new int[W * H], W, H).stages(printer).height();
    System.out.println();
    System.out.println("Print layer, " + W + "×" + H + " → " + HEAD + "×" + rows
        + " (median of runs), HotSpot " + System.getProperty("java.vm.version"));
    int[] sink = new int[n];
    int[] photo = photo(false);
    int[] translucent = photo(true);
    int[] opaque = photo.clone();
    for (int i = 0; i < n; i++) opaque[i] |= 0xFF000000;
    JniBench.Body copy = () -> System.arraycopy(photo, 0, sink, 0, n);
    versus("composite + scale (opaque photo)",
        () -> ImageOps.scale(opaque, W, H, HEAD, rows, 0xFFFFFF), "arraycopy of the source", copy,
        1, seconds);
    versus("composite + scale (a quarter see-through)",
        () -> ImageOps.scale(photo, W, H, HEAD, rows, 0xFFFFFF), "arraycopy of the source", copy,
        1, seconds);
    versus("composite + scale (every pixel see-through)",
        () -> ImageOps.scale(translucent, W, H, HEAD, rows, 0xFFFFFF), "arraycopy of the source",
        copy, 1, seconds);
    // The same picture handed over a band of rows at a time, as an app with a big picture does.
    cn.tarnwick.kesta.print.RowSource bands =
        (y, count, pixels) -> System.arraycopy(photo, y * W, pixels, 0, count * W);
    versus("scaled, fed by rows (RowSource)",
        () -> PrintJob.builder(W, H, bands).stages(printer).scaled(), "scaled from the int[]",
        () -> PrintJob.builder(photo, W, H).stages(printer).scaled(), 1, seconds);

    Raster raster = PrintJob.builder(photo, W, H).build(printer).raster();
    byte[] packed = raster.bytes();
    // Microseconds: timed 100 at a time, so that the clock's own cost does not count.
    for (RasterCommand c : RasterCommand.values()) {
      PrinterProfile p = printer.toBuilder().command(c).build();
      versus("encode " + c + " (" + EscPos.job(raster, p).length + " bytes)",
          () -> EscPos.job(raster, p), "copy of the packed bytes", packed::clone, 100, seconds);
    }

    // The whole job, and the library's calls it makes on the scaled picture.
    int m = HEAD * rows;
    int[] scaled = ImageOps.scale(photo, W, H, HEAD, rows, 0xFFFFFF);
    int[] a = new int[m];
    Runnable restore = () -> System.arraycopy(scaled, 0, a, 0, m);
    double gray = ms(restore, () -> BitmapJniUtil.convertGray(a, HEAD, rows), seconds);
    double dither = ms(restore, () -> BitmapJniUtil.doDither(a, HEAD, rows), seconds);
    int[] bw = BitmapJniUtil.doDither(BitmapJniUtil.convertGray(scaled.clone(), HEAD, rows), HEAD, rows);
    double dotsMs = ms(none, () -> BitmapJniUtil.convertArgbToGrayscale(bw, HEAD, rows, HEAD), seconds);
    byte[] dots = BitmapJniUtil.convertArgbToGrayscale(bw, HEAD, rows, HEAD);
    double pack = ms(none, () -> BitmapJniUtil.createRawMonochromeData(dots, dots.length), seconds);
    System.out.printf(Locale.ROOT,
        "native calls on %d×%d: convertGray %.3f, doDither %.3f, convertArgbToGrayscale %.3f,"
            + " createRawMonochromeData %.3f ms (sum %.3f)%n",
        HEAD, rows, gray, dither, dotsMs, pack, gray + dither + dotsMs + pack);
    // The halftones written in Java against the native Floyd–Steinberg, each from a fresh copy
    // of the same gray picture (the copy in both).
    int[] gray576 = BitmapJniUtil.convertGray(scaled.clone(), HEAD, rows);
    int[] work = new int[m];
    JniBench.Body nativeDither = () -> {
      System.arraycopy(gray576, 0, work, 0, m);
      BitmapJniUtil.doDither(work, HEAD, rows);
    };
    for (Halftone ht : Halftone.values()) {
      if (ht == Halftone.DITHER) continue;
      versus("halftone " + ht + " (Java) on " + HEAD + "×" + rows, () -> {
        System.arraycopy(gray576, 0, work, 0, m);
        Halftones.apply(ht, work, HEAD, rows);
      }, "doDither (native)", nativeDither, 1, seconds);
    }
    JniBench.Body natives = () -> {
      restore.run();
      BitmapJniUtil.convertGray(a, HEAD, rows);
      BitmapJniUtil.doDither(a, HEAD, rows);
      byte[] d = BitmapJniUtil.convertArgbToGrayscale(a, HEAD, rows, HEAD);
      BitmapJniUtil.createRawMonochromeData(d, d.length);
    };
    versus("whole job: build + escPos (GS v 0)",
        () -> PrintJob.builder(photo, W, H).build(printer).escPos(),
        "its four native calls in a row", natives, 1, seconds);
    versus("  the same job from the scaled picture",
        () -> PrintJob.builder(scaled, HEAD, rows).build(printer).escPos(),
        "its four native calls in a row", natives, 1, seconds);
  }
}
