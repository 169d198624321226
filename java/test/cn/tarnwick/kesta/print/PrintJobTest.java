package cn.tarnwick.kesta.print;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import cn.tarnwick.kesta.util.BitmapJniUtil;
import java.io.IOException;
import java.util.Arrays;
import java.util.Locale;
import java.util.SplittableRandom;
import org.junit.jupiter.api.Test;

/** Pictures through the whole layer and the real library. */
class PrintJobTest {
  static final PrinterProfile P58 = PrinterProfile.builder(PrinterProfile.DOTS_58MM).build();

  static int[] filled(int n, int argb) {
    int[] p = new int[n];
    Arrays.fill(p, argb);
    return p;
  }

  /** A colour photo stand-in: gradients in every channel, noise, a transparent corner. */
  static int[] scene(int w, int h, long seed) {
    SplittableRandom r = new SplittableRandom(seed);
    int[] p = new int[w * h];
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        int red = x * 255 / Math.max(1, w - 1);
        int green = y * 255 / Math.max(1, h - 1);
        int blue = (red ^ green) & 0xFF;
        int a = x < w / 4 && y < h / 4 ? r.nextInt(256) : 255;
        p[y * w + x] = a << 24 | red << 16 | green << 8 | (blue + r.nextInt(16)) & 0xFF;
      }
    }
    return p;
  }

  static int blackColumns(Raster r, int y) {
    int n = 0;
    for (int x = 0; x < r.width(); x++) n += r.isBlack(x, y) ? 1 : 0;
    return n;
  }

  @Test
  void widthsFitKeepAndEnlarge() {
    // {picture w, h, enlarge, expected print width, rows}
    int[][] table = {{600, 300, 0, 384, 192}, {100, 50, 0, 100, 50}, {100, 50, 1, 384, 192},
        {384, 10, 0, 384, 10}, {2016, 1512, 0, 384, 288}, {1, 1, 1, 384, 384}};
    for (int[] c : table) {
      PrintJob job = PrintJob.builder(filled(c[0] * c[1], 0xFF000000), c[0], c[1])
          .enlarge(c[2] == 1).build(P58);
      String what = c[0] + "×" + c[1];
      assertEquals(384, job.width(), what);
      assertEquals(c[3], job.pictureWidth(), what);
      assertEquals(c[4], job.height(), what);
      assertEquals((long) c[3] * c[4], job.raster().blackDots(), what); // black stays black
    }
  }

  @Test
  void alignmentPlacesThePictureInTheHead() {
    int[] black = filled(100 * 10, 0xFF000000);
    // {align, first black column}
    Object[][] table = {{Align.LEFT, 0}, {Align.CENTER, 142}, {Align.RIGHT, 284}};
    for (Object[] c : table) {
      PrintJob job = PrintJob.builder(black, 100, 10).align((Align) c[0]).build(P58);
      int left = (int) c[1];
      assertEquals(left, job.pictureLeft());
      for (int y = 0; y < 10; y++) {
        for (int x = 0; x < 384; x++) {
          assertEquals(x >= left && x < left + 100, job.raster().isBlack(x, y), c[0] + " dot " + x);
        }
      }
    }
    // An odd head: 13 dots, a 4-dot picture centred at column 4; the 3 padding dots stay white.
    PrintJob odd = PrintJob.builder(filled(4, 0xFF000000), 4, 1)
        .build(PrinterProfile.builder(13).build());
    assertEquals(2, odd.raster().rowBytes());
    assertArrayEquals(new byte[] {0x0F, 0x00}, odd.raster().bytes());
  }

  @Test
  void transparentPicturesPrintOnTheirBackground() {
    int[] clear = filled(64 * 8, 0x00000000); // what a transparent PNG gives
    assertEquals(0, PrintJob.builder(clear, 64, 8).build(P58).raster().blackDots());
    assertEquals(64 * 8,
        PrintJob.builder(clear, 64, 8).background(0x000000).build(P58).raster().blackDots());
    // The bare library route on the same pixels prints all black: the pitfall.
    byte[] dots = BitmapJniUtil.convertArgbToGrayscale(BitmapJniUtil.doDither(clear.clone(), 64, 8), 64, 8, 64);
    int light = 0;
    for (byte d : dots) light += d;
    assertEquals(0, light);
  }

  /** The bytes as a printer reads them, against the raster, the preview and the library's own packing. */
  @Test
  void decodedBytesEqualRasterPreviewAndLibrary() {
    int w = 384;
    int h = 301; // not a multiple of 24 or 256
    int[] picture = scene(w, h, 1);
    for (RasterCommand command : RasterCommand.values()) {
      for (boolean light : new boolean[] {false, true}) {
        PrinterProfile p = P58.toBuilder().command(command).lightBits(light).bandRows(100).build();
        PrintJob job = PrintJob.builder(picture, w, h).build(p);
        EscPosDecoder d = EscPosDecoder.decode(job.escPos(), light);
        EscPosTest.assertSameDots(job.raster(), d);
        int[] preview = job.preview();
        assertEquals(w * h, preview.length);
        for (int y = 0; y < h; y++) {
          for (int x = 0; x < w; x++) {
            assertEquals(d.rows.get(y)[x] ? 0xFF000000 : 0xFFFFFFFF, preview[y * w + x]);
          }
        }
      }
    }
    // The library's route written out by hand: composite, gray, dither, dots, pack, invert.
    int[] flat = ImageOps.composite(picture, w, h, 0xFFFFFF);
    BitmapJniUtil.convertGray(flat, w, h);
    BitmapJniUtil.doDither(flat, w, h);
    byte[] dots = BitmapJniUtil.convertArgbToGrayscale(flat, w, h, w);
    byte[] packed = BitmapJniUtil.createRawMonochromeData(dots, dots.length);
    byte[] expected = new byte[w / 8 * h];
    for (int i = 0; i < expected.length; i++) expected[i] = (byte) ~packed[i];
    PrintJob job = PrintJob.builder(picture, w, h).build(P58);
    assertArrayEquals(expected, job.raster().bytes());
    assertArrayEquals(Arrays.copyOf(packed, expected.length), job.raster().bytesOneIsLight());
    assertTrue(job.raster().blackDots() > 0 && job.raster().blackDots() < (long) w * h);
  }

  static double blackFraction(int argb, Halftone halftone) {
    int n = 128;
    PrintJob job = PrintJob.builder(filled(n * n, argb), n, n).halftone(halftone)
        .align(Align.LEFT).build(PrinterProfile.builder(n).build());
    return job.raster().blackDots() / (double) (n * n);
  }

  @Test
  void colourPatchesPrintAsDarkAsTheirBrightness() {
    // {colour, gray value (0.3 r + 0.59 g + 0.11 b, truncated)}, lightest first.
    int[][] table = {
      {0xFFFFFF00, 226}, // yellow
      {0xFF00FFFF, 178}, // cyan
      {0xFF00FF00, 150}, // green
      {0xFFFF00FF, 104}, // magenta
      {0xFFFF0000, 76}, // red
      {0xFF0000FF, 28}, // blue
    };
    double last = -1;
    StringBuilder report = new StringBuilder();
    for (int[] c : table) {
      double f = blackFraction(c[0], Halftone.DITHER);
      double expected = 1 - c[1] / 255.0;
      report.append(String.format(Locale.ROOT, "%08X: %.4f black, gray %d wants %.4f%n", c[0], f, c[1], expected));
      assertTrue(f > last, report.toString());
      assertTrue(Math.abs(f - expected) < 0.01, report.toString());
      last = f;
    }
    // Thresholded, a colour is black exactly when its gray is below 127.
    for (int[] c : table) {
      assertEquals(c[1] < 127 ? 1.0 : 0.0, blackFraction(c[0], Halftone.THRESHOLD), Integer.toHexString(c[0]));
    }
  }

  @Test
  void thresholdCutsTheGrayRampAt127() {
    int[] ramp = new int[256];
    for (int v = 0; v < 256; v++) ramp[v] = 0xFF000000 | v << 16 | (255 - v) << 8 | (v * 7 & 0xFF);
    PrintJob job = PrintJob.builder(ramp, 256, 1).halftone(Halftone.THRESHOLD)
        .build(PrinterProfile.builder(256).build());
    for (int v = 0; v < 256; v++) {
      int gray = (int) ((v * 0.3 + (255 - v) * 0.59) + (v * 7 & 0xFF) * 0.11);
      assertEquals(gray < 127, job.raster().isBlack(v, 0), "column " + v + ", gray " + gray);
    }
  }

  @Test
  void toneCurveRunsOnTheGrayBeforeTheHalftone() {
    assertEquals(147, ToneCurve.gamma(0.8).apply(128));
    assertEquals(0, ToneCurve.gamma(0.8).apply(0));
    assertEquals(255, ToneCurve.gamma(0.8).apply(255));
    assertEquals(254, ToneCurve.gamma(0.8).apply(254)); // 254.2
    assertEquals(3, ToneCurve.gamma(0.8).apply(1)); // 3.03
    assertEquals(108, ToneCurve.gamma(1.25).apply(128)); // 255 · (128 / 255)^1.25 = 107.7
    assertTrue(ToneCurve.gamma(1).isIdentity());
    int[] id = new int[256];
    for (int i = 0; i < 256; i++) id[i] = i;
    assertTrue(ToneCurve.of(id).isIdentity());

    int w = 200, h = 120;
    int[] picture = scene(w, h, 3);
    ToneCurve curve = ToneCurve.gamma(0.8);
    PrintJob job = PrintJob.builder(picture, w, h).tone(curve).align(Align.LEFT)
        .build(PrinterProfile.builder(w).build());
    int[] gray = ImageOps.composite(picture, w, h, 0xFFFFFF);
    BitmapJniUtil.convertGray(gray, w, h);
    for (int i = 0; i < gray.length; i++) gray[i] = 0xFF000000 | curve.apply(gray[i] & 0xFF) * 0x010101;
    BitmapJniUtil.doDither(gray, w, h);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        assertEquals((gray[y * w + x] & 0xFF) == 0, job.raster().isBlack(x, y));
      }
    }
    long plain = PrintJob.builder(picture, w, h).build(PrinterProfile.builder(w).build()).raster().blackDots();
    assertTrue(job.raster().blackDots() < plain, job.raster().blackDots() + " vs " + plain);
    assertThrows(IllegalArgumentException.class, () -> ToneCurve.gamma(0));
    assertThrows(IllegalArgumentException.class, () -> ToneCurve.of(new int[255]));
    int[] bad = id.clone();
    bad[9] = 256;
    IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> ToneCurve.of(bad));
    assertTrue(e.getMessage().contains("entry 9 is 256"), e.getMessage());
  }

  @Test
  void lengthGuardRefusesBeforeAnyWork() throws IOException {
    Recorder out = new Recorder();
    int[] tall = new int[20 * 20000]; // transparent, 20 × 20000
    JobTooLongException e = assertThrows(JobTooLongException.class,
        () -> PrintJob.builder(tall, 20, 20000).build(P58).writeTo(out));
    assertEquals(20000, e.rows());
    assertEquals(16000, e.maxRows());
    assertTrue(e.getMessage().contains("20000 rows") && e.getMessage().contains("16000"), e.getMessage());
    assertEquals(0, out.events.size(), "nothing written");
    // Enlarged, the same picture is 384 × 384000 dots, refused just as early.
    e = assertThrows(JobTooLongException.class,
        () -> PrintJob.builder(tall, 20, 20000).enlarge(true).build(P58));
    assertEquals(384000, e.rows());
    // The limit itself passes, one more row is refused, a raised limit lets it through.
    PrinterProfile narrow = PrinterProfile.builder(8).build();
    assertEquals(16000, PrintJob.builder(new int[16000], 1, 16000).build(narrow).height());
    assertThrows(JobTooLongException.class, () -> PrintJob.builder(new int[16001], 1, 16001).build(narrow));
    PrintJob raised = PrintJob.builder(tall, 20, 20000).build(P58.toBuilder().maxRows(20000).build());
    assertEquals(20000, raised.height());
    assertEquals(raised.escPos().length, raised.writeTo(out));
  }

  @Test
  void enhancementLeavesNoFrame() {
    int w = 24, h = 16;
    for (Enhancement kind : Enhancement.values()) {
      for (int radius : new int[] {1, 3}) {
        int[] uniform = filled(w * h, 0xFF282828);
        int[] out = ImageOps.enhance(uniform, w, h, kind, radius, 4);
        // Every window of a uniform picture is the same, the border ones too.
        int[] expected = filled(w * h, out[(h / 2) * w + w / 2]);
        assertArrayEquals(expected, out, kind + " radius " + radius);
        if (kind == Enhancement.TEXT) assertNotEquals(0xFF282828, out[0], "the text gain brightens");
      }
    }
    // The text enhancement of a uniform 40 with radius 1 and gain 4 is 146 (r = 146.66…).
    int[] text = ImageOps.enhance(filled(8 * 8, 0xFF282828), 8, 8, Enhancement.TEXT, 1, 4);
    int gray40 = BitmapJniUtil.convertGray(new int[] {0xFF282828}, 1, 1)[0] & 0xFF;
    int[] lib = BitmapJniUtil.wordEnhance(filled(9, gray40 * 0x010101 | 0xFF000000), new int[9], 3, 3, 1, 4);
    assertEquals(0, lib[4], "a 3 × 3 picture has no handled position");
    int[] big = filled(25, gray40 * 0x010101 | 0xFF000000);
    int[] libBig = BitmapJniUtil.wordEnhance(big, big.clone(), 5, 5, 1, 4);
    assertEquals(libBig[6], text[0]);
    assertEquals(gray40 == 40 ? 0xFF929292 : libBig[6], text[0]);
  }

  @Test
  void effectsRunBeforeThePrintPath() {
    int[] white = filled(16 * 4, 0xFFFFFFFF);
    assertEquals(0, PrintJob.builder(white, 16, 4).build(P58).raster().blackDots());
    assertEquals(64, PrintJob.builder(white, 16, 4).effect(Effect.NEGATIVE).build(P58).raster().blackDots());
    // The effect as a step of its own (an app that shows it first) prints as the job's effect.
    int[] picture = ImageOps.composite(scene(64, 48, 5), 64, 48, 0xFFFFFF);
    for (Effect e : Effect.values()) {
      int[] step = ImageOps.effect(picture, 64, 48, e);
      for (int v : step) assertEquals(0xFF, v >>> 24, e + " gives opaque pixels");
      PrintJob viaStep = PrintJob.builder(step, 64, 48).build(P58);
      PrintJob viaJob = PrintJob.builder(picture, 64, 48).effect(e).build(P58);
      assertArrayEquals(viaStep.raster().bytes(), viaJob.raster().bytes(), e.toString());
    }
  }

  @Test
  void badArgumentsNameTheirNumbers() {
    int[] p = new int[12];
    Object[][] table = {
      {(Runnable) () -> PrintJob.builder(p, 4, 4), "12 elements"},
      {(Runnable) () -> PrintJob.builder(p, 0, 3), "0 × 3"},
      {(Runnable) () -> PrintJob.builder(p, 4, 3).enhance(Enhancement.TEXT, 2, 0), "maxGain is 0"},
      {(Runnable) () -> PrintJob.builder(p, 4, 3).enhance(Enhancement.IMAGE, 2, -1), "maxGain is -1"},
      {(Runnable) () -> PrintJob.builder(p, 4, 3).enhance(Enhancement.IMAGE, -1, 4), "radius is -1"},
      {(Runnable) () -> ImageOps.enhance(p, 4, 3, Enhancement.TEXT, 40000, 4), "radius 40000"},
      {(Runnable) () -> ImageOps.enhance(p, 4, 3, Enhancement.IMAGE, 5, 4), "radius 5 is more"},
    };
    for (Object[] c : table) {
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class, ((Runnable) c[0])::run);
      assertTrue(e.getMessage().contains((String) c[1]), e.getMessage());
    }
    assertThrows(NullPointerException.class, () -> PrintJob.builder(null, 1, 1));
    assertThrows(NullPointerException.class, () -> PrintJob.builder(p, 4, 3).build(null));
  }

  @Test
  void stagesAreTheStepsBuildRuns() {
    int[] photo = scene(300, 200, 11);
    PrintJob.Builder b = PrintJob.builder(photo, 300, 200)
        .background(0x204060).enhance(Enhancement.IMAGE, 3, 2).effect(Effect.RELIEF)
        .align(Align.RIGHT).halftone(Halftone.THRESHOLD);
    PrintJob.Stages st = b.stages(P58);
    // Later changes to the builder do not reach stages already taken.
    b.effect(Effect.NEGATIVE).background(0xFFFFFF);
    assertEquals(300, st.width());
    assertEquals(200, st.height());
    int[] scaled = ImageOps.composite(photo, 300, 200, 0x204060);
    assertArrayEquals(scaled, st.scaled());
    int[] enhanced = ImageOps.enhance(scaled, 300, 200, Enhancement.IMAGE, 3, 2);
    assertArrayEquals(enhanced, st.enhanced());
    int[] picture = ImageOps.effect(enhanced, 300, 200, Effect.RELIEF);
    assertArrayEquals(picture, st.picture());
    st.picture()[0] ^= 0xFFFFFF; // a copy: the next one is as it was
    assertArrayEquals(picture, st.picture());
    PrintJob job = st.job();
    PrintJob built = PrintJob.builder(photo, 300, 200).background(0x204060)
        .enhance(Enhancement.IMAGE, 3, 2).effect(Effect.RELIEF).align(Align.RIGHT)
        .halftone(Halftone.THRESHOLD).build(P58);
    assertEquals(built.raster(), job.raster());
    assertEquals(84, job.pictureLeft());
    assertArrayEquals(picture, st.picture(), "the print path ran on a copy");
    // A scaled picture: the stage is the layer's scaler.
    PrintJob.Stages wide = PrintJob.builder(photo, 300, 200).width(150).stages(P58);
    assertEquals(100, wide.height());
    assertArrayEquals(ImageOps.scale(photo, 300, 200, 150, 100, 0xFFFFFF), wide.scaled());
    assertArrayEquals(wide.scaled(), wide.picture(), "no enhancement, no effect");
  }

  @Test
  void aPrintWidthScalesEitherWayAndNotPastTheHead() {
    // {picture w, h, width(), expected rows}
    int[][] table = {{600, 300, 200, 100}, {100, 50, 300, 150}, {100, 50, 100, 50}, {7, 3, 384, 165}};
    for (int[] c : table) {
      PrintJob job = PrintJob.builder(filled(c[0] * c[1], 0xFF000000), c[0], c[1])
          .width(c[2]).align(Align.LEFT).build(P58);
      assertEquals(c[2], job.pictureWidth());
      assertEquals(c[3], job.height());
      assertEquals((long) c[2] * c[3], job.raster().blackDots());
    }
    IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
        () -> PrintJob.builder(new int[4], 2, 2).width(385).build(P58));
    assertTrue(e.getMessage().contains("385 dots wide on a 384-dot head"), e.getMessage());
    e = assertThrows(IllegalArgumentException.class, () -> PrintJob.builder(new int[4], 2, 2).width(0));
    assertTrue(e.getMessage().contains("0 dots"), e.getMessage());
  }

  @Test
  void everyNullArgumentNamesItsParameter() {
    int[] p = new int[4];
    PrintJob.Builder b = PrintJob.builder(p, 2, 2);
    Object[][] table = {
      {(Runnable) () -> ToneCurve.of(null), "table"},
      {(Runnable) () -> EscPos.cut(null), "cut"},
      {(Runnable) () -> EscPos.gsV0(null, 8), "raster"},
      {(Runnable) () -> EscPos.escStar(null), "raster"},
      {(Runnable) () -> EscPos.gsL(null, 8), "raster"},
      {(Runnable) () -> EscPos.job(null, P58), "raster"},
      {(Runnable) () -> EscPos.job(Raster.ofBlackBits(8, 0, new byte[0]), null), "printer"},
      {(Runnable) () -> b.align(null), "align"},
      {(Runnable) () -> b.effect(null), "effect"},
      {(Runnable) () -> b.tone(null), "tone"},
      {(Runnable) () -> b.halftone(null), "halftone"},
      {(Runnable) () -> b.enhance(null, 1, 1), "kind"},
      {(Runnable) () -> b.build(null), "printer"},
      {(Runnable) () -> b.stages(null), "printer"},
      {(Runnable) () -> PrintJob.builder(null, 1, 1), "pixels"},
      {(Runnable) () -> ImageOps.effect(p, 2, 2, null), "effect"},
      {(Runnable) () -> ImageOps.scale(null, 2, 2, 1, 1, 0), "pixels"},
      {(Runnable) () -> Raster.ofBlackBits(8, 1, null), "rows"},
      {(Runnable) () -> PrinterProfile.builder(8).cut(null), "cut"},
      {(Runnable) () -> PrinterProfile.builder(8).command(null), "command"},
    };
    for (Object[] c : table) {
      NullPointerException e = assertThrows(NullPointerException.class, ((Runnable) c[0])::run);
      assertEquals(c[1] + " is null", e.getMessage());
    }
    assertThrows(NullPointerException.class,
        () -> PrintJob.builder(p, 2, 2).build(P58).writeTo(null), "out is null");
  }

  @Test
  void profilesCurvesAndRastersAreEqualByValue() {
    PrinterProfile a = PrinterProfile.builder(576).command(RasterCommand.GS_L).cut(Cut.PARTIAL).build();
    PrinterProfile same = a.toBuilder().build();
    assertEquals(a, same);
    assertEquals(a.hashCode(), same.hashCode());
    PrinterProfile[] others = {
      a.toBuilder().command(RasterCommand.GS_V0).build(), a.toBuilder().bandRows(100).build(),
      a.toBuilder().feedLines(0).build(), a.toBuilder().cut(Cut.FULL).build(),
      a.toBuilder().chunk(10, 0).build(), a.toBuilder().chunk(4096, 5).build(),
      a.toBuilder().maxRows(10).build(), a.toBuilder().lightBits(true).build(),
      PrinterProfile.builder(384).command(RasterCommand.GS_L).cut(Cut.PARTIAL).build(),
    };
    for (PrinterProfile o : others) assertNotEquals(a, o, o.toString());
    assertEquals(ToneCurve.gamma(0.8), ToneCurve.of(ToneCurve.gamma(0.8).table()));
    assertEquals(ToneCurve.gamma(0.8).hashCode(), ToneCurve.of(ToneCurve.gamma(0.8).table()).hashCode());
    assertNotEquals(ToneCurve.gamma(0.8), ToneCurve.gamma(0.9));
    assertEquals(ToneCurve.IDENTITY, ToneCurve.gamma(1.0001), "a table equal to the identity's");
    Raster r = Raster.ofBlackBits(10, 2, new byte[] {1, 0, 0, (byte) 0x40});
    assertEquals(r, Raster.ofBlackBits(10, 2, new byte[] {1, 0, 0, (byte) 0x40}));
    assertEquals(r.hashCode(), Raster.ofBlackBits(10, 2, new byte[] {1, 0, 0, (byte) 0x40}).hashCode());
    assertNotEquals(r, Raster.ofBlackBits(10, 2, new byte[] {1, 0, 0, (byte) 0x80}));
    assertNotEquals(r, Raster.ofBlackBits(16, 2, new byte[] {1, 0, 0, (byte) 0x40}));
    assertNotEquals(Raster.ofBlackBits(8, 2, new byte[2]), Raster.ofBlackBits(16, 1, new byte[2]));
  }

  @Test
  void aRadiusPastThePicturesLargerSideIsRefusedBeforeAnyWork() {
    // Radius 20,000 on 100 × 100 once ran out of memory; so did TEXT at 2,000 on 576 × 432.
    Object[][] table = {
      {100, 100, Enhancement.IMAGE, 20000}, {100, 100, Enhancement.TEXT, 101},
      {576, 432, Enhancement.TEXT, 2000}, {1, 7, Enhancement.IMAGE, 8},
    };
    for (Object[] c : table) {
      int w = (int) c[0];
      int h = (int) c[1];
      int radius = (int) c[3];
      PrintJob.Builder b = PrintJob.builder(scene(w, h, 3), w, h).enhance((Enhancement) c[2], radius, 2);
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
          () -> b.stages(PrinterProfile.builder(576).build()));
      assertTrue(e.getMessage().startsWith("radius " + radius + " is more than the picture's larger side"),
          e.getMessage());
      e = assertThrows(IllegalArgumentException.class,
          () -> ImageOps.enhance(scene(w, h, 3), w, h, (Enhancement) c[2], radius, 2));
      assertTrue(e.getMessage().contains("radius " + radius), e.getMessage());
    }
    // At the larger side itself it runs: a flat picture stays flat to its edges.
    for (Enhancement kind : Enhancement.values()) {
      int[] out = ImageOps.enhance(filled(100 * 60, 0xFF505050), 100, 60, kind, 100, 2);
      for (int v : out) assertEquals(out[0], v, kind.toString());
    }
    // The radius counts against the picture as scaled: 300 wide fitted to 150 or 200.
    PrintJob.Builder fitted = PrintJob.builder(scene(300, 20, 1), 300, 20).enhance(Enhancement.IMAGE, 200, 2);
    assertThrows(IllegalArgumentException.class, () -> fitted.build(PrinterProfile.builder(150).build()));
    assertEquals(200, fitted.build(PrinterProfile.builder(200).build()).pictureWidth());
  }
}
