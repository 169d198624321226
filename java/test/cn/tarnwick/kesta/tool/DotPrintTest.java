package cn.tarnwick.kesta.tool;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import cn.tarnwick.kesta.print.Align;
import cn.tarnwick.kesta.print.EscPosDecoder;
import cn.tarnwick.kesta.print.Halftone;
import cn.tarnwick.kesta.print.PrintJob;
import cn.tarnwick.kesta.print.PrinterProfile;
import cn.tarnwick.kesta.util.BitmapJniUtil;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** The command line: its files, its errors and its exit status. */
class DotPrintTest extends ToolRun {
  @TempDir Path dir;

  Path picture(String name, int width, int height) throws Exception {
    boolean jpeg = name.endsWith(".jpg");
    // JPEG has no alpha channel; ImageIO writes none from an ARGB image.
    BufferedImage image =
        new BufferedImage(width, height, jpeg ? BufferedImage.TYPE_INT_RGB : BufferedImage.TYPE_INT_ARGB);
    Graphics2D g = image.createGraphics();
    g.setColor(Color.WHITE);
    g.fillRect(0, 0, width, height);
    g.setColor(new Color(90, 140, 200));
    g.fillOval(width / 4, height / 4, width / 2, height / 2);
    g.setColor(Color.BLACK);
    g.fillRect(0, 0, width / 8, height);
    g.dispose();
    Path file = dir.resolve(name);
    assertTrue(ImageIO.write(image, jpeg ? "jpg" : "png", file.toFile()));
    return file;
  }

  @Test
  void helpDescribesEveryOption() {
    assertEquals(DotPrint.OK, run("--help"));
    for (String option :
        new String[] {"--paper", "--width", "--padded-width", "--effect", "--enhance", "--radius",
                      "--max-gain", "--no-print", "--out", "--pbm", "--escpos", "--send",
                      "--timeout", "--no-status", "--chunk", "--pause", "--format", "--band",
                      "--align", "--max-rows", "wordEnhance"}) {
      assertTrue(stdout.contains(option), option);
    }
    // What wordEnhance computes, said plainly.
    assertTrue(stdout.contains("window's pixel count twice"), stdout);
    assertTrue(stdout.contains("a brightening, not a local contrast stretch"), stdout);
  }

  @Test
  void everyOptionOfTheTableIsInTheHelpAndTakesItsValue() {
    assertEquals(DotPrint.OK, run("--help"));
    String help = stdout;
    for (Object entry : Options.TABLE) {
      if (!(entry instanceof Options.Option)) continue;
      Options.Option option = (Options.Option) entry;
      String left = "\n  " + String.join(", ", option.names)
          + (option.argument == null ? "" : " " + option.argument);
      assertTrue(help.contains(left), left);
      for (String name : option.names) {
        if (option.argument == null) continue;
        // The value is the next word, never the option's own name or a lost one.
        assertEquals(DotPrint.USAGE, run(name), name);
        assertTrue(stderr.contains(name + " needs a value"), stderr);
      }
    }
  }

  @Test
  void theBuiltInPictureWritesEveryFileWhoseDotsAgree() throws Exception {
    Path out = dir.resolve("out");
    assertEquals(DotPrint.OK, run("--out", out.toString(), "--pbm", "--escpos"), stderr);
    byte[] bin = Files.readAllBytes(out.resolve("builtin.bin"));
    assertEquals(48 * 480, bin.length);
    BufferedImage preview = ImageIO.read(out.resolve("builtin-print.png").toFile());
    assertEquals(384, preview.getWidth());
    assertEquals(480, preview.getHeight());
    byte[] pbm = Files.readAllBytes(out.resolve("builtin.pbm"));
    byte[] pbmData = Arrays.copyOfRange(pbm, pbm.length - bin.length, pbm.length);
    int dark = 0;
    for (int y = 0; y < 480; y++) {
      for (int x = 0; x < 384; x++) {
        int i = y * 48 + x / 8;
        int bit = 0x80 >>> (x % 8);
        boolean light = (bin[i] & bit) != 0;
        assertEquals(light, (preview.getRGB(x, y) & 0xFFFFFF) == 0xFFFFFF, "preview " + x + "," + y);
        assertEquals(light, (pbmData[i] & bit) == 0, "pbm " + x + "," + y);
        if (!light) dark++;
      }
    }
    assertTrue(dark > 384 * 480 / 20 && dark < 384 * 480 / 2, dark + " dark dots");
    assertTrue(Files.size(out.resolve("builtin.escpos")) > bin.length);
    for (String f : new String[] {"builtin-print.png", "builtin.bin", "builtin.pbm", "builtin.escpos"}) {
      assertTrue(stdout.contains(out.resolve(f).toString()), "reports " + f + ": " + stdout);
    }
  }

  /** Checks that the stream, read back, prints exactly the dots of BASE.bin and the preview. */
  void escposPrintsTheRasterDotForDot(Path out, String base) throws Exception {
    byte[] bin = Files.readAllBytes(out.resolve(base + ".bin"));
    BufferedImage preview = ImageIO.read(out.resolve(base + "-print.png").toFile());
    int w = preview.getWidth();
    int h = preview.getHeight();
    assertEquals(w / 8 * h, bin.length);
    EscPosDecoder printed = read(out.resolve(base + ".escpos"));
    assertTrue(printed.startsWithInit, "ESC @ first");
    // Every image command is as wide as the picture.
    assertFalse(printed.bands.isEmpty(), "no image command");
    for (EscPosDecoder.Band b : printed.bands) assertEquals(w, b.widthDots, b.command);
    assertTrue(printed.rows.size() >= h, printed.rows.size() + " rows printed");
    for (int y = 0; y < printed.rows.size(); y++) {
      boolean[] row = printed.rows.get(y);
      for (int x = 0; x < w; x++) {
        boolean black = y < h && (bin[y * (w / 8) + x / 8] & (0x80 >>> (x % 8))) == 0;
        assertEquals(black, row[x], "(" + x + ", " + y + ")");
        if (y < h) assertEquals(black, (preview.getRGB(x, y) & 0xFFFFFF) == 0, "preview");
      }
    }
  }

  @Test
  void theEscposStreamPrintsTheRasterDotForDot() throws Exception {
    Path file = picture("dots.png", 203, 301);
    assertEquals(DotPrint.OK, run("--out", dir.toString(), "--escpos", file.toString()), stderr);
    escposPrintsTheRasterDotForDot(dir, "dots");
  }

  @ParameterizedTest
  @ValueSource(strings = {"gs-v-0", "esc-star", "gs-l"})
  void everyFormatPrintsTheRasterDotForDot(String format) throws Exception {
    // 301 rows: more than one band of 256 and not a whole number of 24-dot stripes.
    Path file = picture("dots.png", 203, 301);
    assertEquals(DotPrint.OK,
        run("--out", dir.toString(), "--escpos", "--format", format, file.toString()), stderr);
    escposPrintsTheRasterDotForDot(dir, "dots");
    String command = format.equals("gs-v-0") ? "GS v 0" : format.equals("gs-l") ? "GS ( L" : "ESC *";
    List<String> commands = new ArrayList<>();
    for (EscPosDecoder.Band b : read(dir.resolve("dots.escpos")).bands) commands.add(b.command);
    assertTrue(commands.contains(command), commands.toString());
  }

  @Test
  void bandsHoldTheRowsAskedForAndGsLBandsFitTheirLength() throws Exception {
    Path file = picture("b.png", 64, 257 * 2);
    Object[][] cases = {
      {new String[] {"--band", "255"}, "gs-v-0", List.of(255, 255, 4)},
      {new String[] {"--band", "256"}, "gs-v-0", List.of(256, 256, 2)},
      {new String[] {"--band", "257"}, "gs-v-0", List.of(257, 257)},
      {new String[] {}, "gs-v-0", List.of(256, 256, 2)},
      {new String[] {"--band", "100"}, "gs-l", List.of(100, 100, 100, 100, 100, 14)},
    };
    for (Object[] c : cases) {
      List<String> args = new ArrayList<>(List.of("--out", dir.toString(), "--escpos",
          "--format", (String) c[1], file.toString()));
      args.addAll(List.of((String[]) c[0]));
      assertEquals(DotPrint.OK, run(args.toArray(new String[0])), stderr);
      assertEquals(c[2], bandRows(dir.resolve("b.escpos")), args.toString());
      escposPrintsTheRasterDotForDot(dir, "b");
    }
    // 576 dots are 72 bytes a row: 10 + 72 · 910 = 65530 bytes fit in one GS ( L, 911 do not.
    Path tall = picture("tall.png", 576, 2000);
    assertEquals(DotPrint.OK,
        run("--out", dir.toString(), "--paper", "80", "--escpos", "--format", "gs-l",
            tall.toString()), stderr);
    assertEquals(List.of(910, 910, 180), bandRows(dir.resolve("tall.escpos")));
    escposPrintsTheRasterDotForDot(dir, "tall");
  }

  /** The rows of each GS v 0 and GS ( L image command, in stream order. */
  static List<Integer> bandRows(Path escpos) throws Exception {
    List<Integer> rows = new ArrayList<>();
    for (EscPosDecoder.Band b : read(escpos).bands) {
      if (b.command.equals("GS v 0") || b.command.equals("GS ( L")) rows.add(b.rows);
    }
    return rows;
  }

  /** The file read back as a printer that takes a set bit as a black dot prints it. */
  static EscPosDecoder read(Path escpos) throws Exception {
    return EscPosDecoder.decode(Files.readAllBytes(escpos), false);
  }

  @Test
  void alignmentPlacesThePictureInTheHead() throws Exception {
    Path file = picture("logo.png", 100, 20);
    for (String align : new String[] {"left", "centre", "right"}) {
      assertEquals(DotPrint.OK,
          run("--out", dir.toString(), "--align", align, "--escpos", file.toString()), stderr);
      BufferedImage preview = ImageIO.read(dir.resolve("logo-print.png").toFile());
      assertEquals(384, preview.getWidth());
      int left = align.equals("left") ? 0 : align.equals("centre") ? 142 : 284;
      // The picture's black bar (its first eighth) starts at its left edge; white around it.
      for (int y = 0; y < 20; y++) {
        for (int x = 0; x < 384; x++) {
          boolean inBar = x >= left && x < left + 12;
          boolean outside = x < left || x >= left + 100;
          if (inBar) assertEquals(0, preview.getRGB(x, y) & 0xFFFFFF, align + " " + x + "," + y);
          if (outside) {
            assertEquals(0xFFFFFF, preview.getRGB(x, y) & 0xFFFFFF, align + " " + x + "," + y);
          }
        }
      }
      escposPrintsTheRasterDotForDot(dir, "logo");
    }
  }

  @Test
  void aJobLongerThanTheLimitIsRefusedAndWritesNothing() throws Exception {
    // 20 × 20000 keeps its size on a 384-dot head: 2.5 m of paper.
    Path file = picture("strip.png", 20, 20000);
    Path out = dir.resolve("out");
    assertEquals(DotPrint.USAGE, run("--out", out.toString(), "--escpos", file.toString()));
    assertTrue(stderr.contains("the picture prints 20000 dot rows long (2.50 m at 8 dots/mm),"
        + " more than --max-rows 16000; give --max-rows 20000 to print it"), stderr);
    assertFalse(Files.exists(out), "nothing written, not even the folder");
    assertEquals(DotPrint.OK,
        run("--out", out.toString(), "--max-rows", "20000", file.toString()), stderr);
    assertEquals(3 * 20000, Files.size(out.resolve("strip.bin")));
  }

  /** Black dots of the raster in columns [x0, x1), all rows. */
  static double blackFraction(byte[] bin, int rowBytes, int x0, int x1) {
    int rows = bin.length / rowBytes;
    int black = 0;
    for (int y = 0; y < rows; y++) {
      for (int x = x0; x < x1; x++) {
        if ((bin[y * rowBytes + x / 8] & (0x80 >>> (x % 8))) == 0) black++;
      }
    }
    return (double) black / (rows * (x1 - x0));
  }

  @Test
  void colourPatchesPrintAsDarkAsTheirBrightness() throws Exception {
    // Yellow, red, green, blue, 64 columns each. The dither alone reads green: yellow and green
    // would print blank, red and blue solid black. Through gray first, each prints about
    // 1 − gray / 255 of its dots black.
    int[] colours = {0xFFFF00, 0xFF0000, 0x00FF00, 0x0000FF};
    int[] grays = {226, 76, 150, 28}; // r·0.3 + g·0.59 + b·0.11, truncated
    BufferedImage patches = new BufferedImage(256, 128, BufferedImage.TYPE_INT_RGB);
    for (int y = 0; y < 128; y++) {
      for (int x = 0; x < 256; x++) patches.setRGB(x, y, colours[x / 64]);
    }
    Path file = dir.resolve("patches.png");
    ImageIO.write(patches, "png", file.toFile());
    assertEquals(DotPrint.OK, run("--out", dir.toString(), file.toString()), stderr);
    byte[] bin = Files.readAllBytes(dir.resolve("patches.bin"));
    for (int i = 0; i < 4; i++) {
      double expected = 1 - grays[i] / 255.0;
      double got = blackFraction(bin, 32, i * 64 + 2, i * 64 + 62);
      assertTrue(Math.abs(got - expected) < 0.03,
          String.format("patch %06X: %.3f black, brightness says %.3f", colours[i], got, expected));
    }
  }

  @Test
  void thresholdAndGammaChangeTheDotsAsAsked() throws Exception {
    // A ramp from black to white, one level a column.
    BufferedImage ramp = new BufferedImage(256, 16, BufferedImage.TYPE_INT_RGB);
    for (int y = 0; y < 16; y++) {
      for (int x = 0; x < 256; x++) ramp.setRGB(x, y, x * 0x010101);
    }
    Path file = dir.resolve("ramp.png");
    ImageIO.write(ramp, "png", file.toFile());
    assertEquals(DotPrint.OK,
        run("--out", dir.toString(), "--halftone", "threshold", file.toString()), stderr);
    byte[] bin = Files.readAllBytes(dir.resolve("ramp.bin"));
    // A hard edge at mid-gray, the same in every row.
    int edge = -1;
    for (int x = 0; x < 256; x++) {
      boolean black = blackFraction(bin, 32, x, x + 1) == 1;
      boolean white = blackFraction(bin, 32, x, x + 1) == 0;
      assertTrue(black || white, "column " + x + " is not one colour");
      if (white && edge < 0) edge = x;
      if (edge >= 0) assertTrue(white, "column " + x + " black after the edge at " + edge);
    }
    assertTrue(edge >= 126 && edge <= 129, "edge at " + edge);
    // Gamma below 1 lightens, above 1 darkens.
    double[] dark = new double[3];
    String[] gammas = {"0.5", "1", "2"};
    for (int i = 0; i < 3; i++) {
      assertEquals(DotPrint.OK,
          run("--out", dir.toString(), "--gamma", gammas[i], file.toString()), stderr);
      dark[i] = blackFraction(Files.readAllBytes(dir.resolve("ramp.bin")), 32, 0, 256);
    }
    assertTrue(dark[0] < dark[1] - 0.1 && dark[1] < dark[2] - 0.1, Arrays.toString(dark));
  }

  @Test
  void thePackedFileIsTheLibrarysPrintPathFromGrayUnchanged() throws Exception {
    Path file = picture("card.png", 45, 30);
    assertEquals(DotPrint.OK, run("--out", dir.toString(), file.toString()), stderr);
    int[] pixels = ImageIO.read(file.toFile()).getRGB(0, 0, 45, 30, null, 0, 45);
    // Opaque already: brightness first, then the dither.
    BitmapJniUtil.convertGray(pixels, 45, 30);
    int[] bw = BitmapJniUtil.doDither(pixels, 45, 30);
    byte[] dots = BitmapJniUtil.convertArgbToGrayscale(bw, 45, 30, 48);
    byte[] packed = BitmapJniUtil.createRawMonochromeData(dots, dots.length);
    assertArrayEquals(Arrays.copyOf(packed, 30 * 6), Files.readAllBytes(dir.resolve("card.bin")));
  }

  @Test
  void paperWidthScalesAndPaddedWidthPads() throws Exception {
    Path file = picture("wide.jpg", 1000, 200);
    assertEquals(DotPrint.OK, run("--out", dir.toString(), "--paper", "80", file.toString()), stderr);
    assertEquals(576 / 8 * 115, Files.size(dir.resolve("wide.bin")));
    assertEquals(DotPrint.OK,
        run("--out", dir.toString(), "--name", "w", "--width", "100", "--padded-width", "128",
            file.toString()), stderr);
    byte[] bin = Files.readAllBytes(dir.resolve("w.bin"));
    assertEquals(16 * 20, bin.length);
    // Dots 100 to 127 of every row are padding: light.
    for (int y = 0; y < 20; y++) {
      assertEquals(0x0F, bin[y * 16 + 12] & 0x0F, "row " + y);
      for (int b = 13; b < 16; b++) assertEquals((byte) 0xFF, bin[y * 16 + b]);
    }
  }

  @ParameterizedTest
  @ValueSource(strings = {"gray", "single", "ink", "negative", "relief", "strokes", "strokes-dark", "sketch"})
  void everyEffectWritesItsPreviewThenPrints(String effect) throws Exception {
    Path file = picture("e.png", 64, 48);
    assertEquals(DotPrint.OK, run("--out", dir.toString(), "--effect", effect, file.toString()), stderr);
    BufferedImage preview = ImageIO.read(dir.resolve("e-" + effect + ".png").toFile());
    assertEquals(64, preview.getWidth());
    assertTrue(Files.exists(dir.resolve("e.bin")));
  }

  @Test
  void strokesPrintTheirEdgesAndNoPrintStopsAfterTheEffect() throws Exception {
    Path file = picture("s.png", 64, 48);
    assertEquals(DotPrint.OK,
        run("--out", dir.toString(), "--effect", "strokes-dark", "--no-print", file.toString()));
    assertTrue(Files.exists(dir.resolve("s-strokes-dark.png")));
    assertFalse(Files.exists(dir.resolve("s.bin")));
    // Dark strokes on white: the preview is mostly white, dark along the edges.
    BufferedImage preview = ImageIO.read(dir.resolve("s-strokes-dark.png").toFile());
    assertEquals(0xFFFFFF, preview.getRGB(40, 2) & 0xFFFFFF, "flat area");
    assertTrue((preview.getRGB(8, 20) & 0xFF) < 64, "the edge of the black bar");
  }

  @ParameterizedTest
  @ValueSource(strings = {"text", "image"})
  void enhancementsWriteTheirPreviewAndPrint(String kind) throws Exception {
    Path file = picture("t.png", 40, 30);
    assertEquals(DotPrint.OK,
        run("--out", dir.toString(), "--enhance", kind, "--radius", "3", "--max-gain", "4",
            file.toString()), stderr);
    assertTrue(Files.exists(dir.resolve("t-enhanced-" + kind + ".png")));
    assertTrue(Files.exists(dir.resolve("t.bin")));
  }

  @Test
  void missingAndUnreadablePicturesExitWith3() throws Exception {
    assertEquals(DotPrint.UNREADABLE, run("--out", dir.toString(), dir.resolve("gone.png").toString()));
    assertTrue(stderr.contains("gone.png: no such file"), stderr);
    Path text = dir.resolve("text.jpg");
    Files.writeString(text, "hello");
    assertEquals(DotPrint.UNREADABLE, run("--out", dir.toString(), text.toString()));
    assertTrue(stderr.contains("not a picture format"), stderr);
  }

  @Test
  void badCommandLinesExitWith2AndSayWhy() {
    String[][] cases = {
      {"--frobnicate"}, {"unknown option --frobnicate"},
      {"--paper", "70"}, {"--paper takes 58 or 80, not '70'"},
      {"--width"}, {"--width needs a value"},
      {"--width", "zero"}, {"--width takes a whole number, not 'zero'"},
      {"--width", "0"}, {"--width must be 1 or more, not 0"},
      {"--padded-width", "12"}, {"--padded-width must be a multiple of 8"},
      {"--width", "100", "--padded-width", "96"}, {"--padded-width 96 is less than the width 100"},
      {"--effect", "blur"}, {"unknown effect 'blur'"},
      {"--enhance", "more"}, {"--enhance takes text or image, not 'more'"},
      {"--radius", "-1"}, {"--radius must be 1 to 1000, not -1"},
      {"--radius", "0"}, {"--radius must be 1 to 1000, not 0 (a radius of 0 changes no pixel)"},
      {"--radius", "1001"}, {"--radius must be 1 to 1000, not 1001"},
      {"--max-gain", "0"}, {"--max-gain must be 1 or more, not 0"},
      {"--max-gain", "-1"}, {"--max-gain must be 1 or more, not -1"},
      {"--padded-width", "392"}, {"--padded-width 392 is wider than the 384-dot head"},
      {"--paper", "80", "--padded-width", "584"},
      {"--padded-width 584 is wider than the 576-dot head"},
      {"--paper", "58", "--width", "400"},
      {"--width 400 is wider than the 384-dot head of --paper 58"},
      {"--pause", "50"}, {"--pause needs --chunk"},
      {"--halftone", "bayer"}, {"--halftone takes dither, threshold, ordered, atkinson, not 'bayer'"},
      {"--threshold", "257"}, {"--threshold is 0 to 256, not 257"},
      {"--threshold", "-1"}, {"--threshold is 0 to 256, not -1"},
      {"--threshold", "half"}, {"--threshold takes a whole number, not 'half'"},
      {"--halftone", "ordered", "--threshold", "100"},
      {"--threshold goes with --halftone threshold, not ordered"},
      {"--cut-feed", "5"}, {"--cut-feed 5 needs --cut feed-full or feed-partial, not none"},
      {"--cut", "feed-full", "--cut-feed", "256"}, {"--cut-feed is 0 to 255 dots, not 256"},
      {"--feed-dots", "65536"}, {"--feed-dots is 0 to 65535, not 65536"},
      {"--feed-mm", "-1"}, {"--feed-mm is 0 to 8191, not -1"},
      {"--feed-mm", "far"}, {"--feed-mm takes a number, not 'far'"},
      {"--feed", "2", "--feed-mm", "3"}, {"--feed, --feed-dots and --feed-mm: one of them at a time"},
      {"--band", "2304"}, {"--band 2304 is more than --format gs-v-0 takes (2303 rows)"},
      {"--image-width-limit", "65536"}, {"--image-width-limit is at most 65535 dots, not 65536"},
      {"--gamma", "0"}, {"--gamma is 0.1 to 10, not 0"},
      {"--gamma", "dark"}, {"--gamma takes a number, not 'dark'"},
      {"--cut", "half"}, {"--cut takes none, full, partial, feed-full, feed-partial, not 'half'"},
      {"--feed", "256"}, {"--feed is 0 to 255 lines, not 256"},
      {"--background", "red"}, {"--background takes a colour RRGGBB, not 'red'"},
      {"--format", "escpos"}, {"--format takes gs-v-0, esc-star, gs-l, not 'escpos'"},
      {"--format", "esc-star", "--band", "24"}, {"--band does not apply to --format esc-star"},
      {"--band", "65536"}, {"--band is at most 65535 rows, not 65536"},
      {"--align", "middle"}, {"--align takes left, centre or right, not 'middle'"},
      {"--max-rows", "0"}, {"--max-rows must be 1 or more, not 0"},
      {"--chunk", "512", "--pause", "-1"}, {"--pause is 0 to 60000 milliseconds, not -1"},
      {"--chunk", "0"}, {"--chunk must be 1 or more, not 0"},
      {"--send", "host:0"}, {"--send: port 0 is not in 1..65535"},
      {"--send", "host:x"}, {"--send: port 'x' is not a number"},
      {"--send", "127.0.0.1:9100", "--no-print"}, {"--send needs the print path"},
      {"a.png", "b.png"}, {"one picture at a time"},
    };
    for (int i = 0; i < cases.length; i += 2) {
      assertEquals(DotPrint.USAGE, run(cases[i]), String.join(" ", cases[i]));
      assertTrue(stderr.contains(cases[i + 1][0]), stderr);
      assertTrue(stderr.contains("Try 'dotprint --help'."), stderr);
    }
  }

  @Test
  void withoutPaperOrWidthWidePicturesAreFittedToA58mmHeadAndNarrowOnesKeepTheirSize()
      throws Exception {
    Path wide = picture("wide.png", 1000, 200);
    assertEquals(DotPrint.OK, run("--out", dir.toString(), wide.toString()), stderr);
    assertEquals(48 * 77, Files.size(dir.resolve("wide.bin")));
    assertEquals(384, ImageIO.read(dir.resolve("wide-print.png").toFile()).getWidth());
    Path narrow = picture("narrow.png", 100, 50);
    assertEquals(DotPrint.OK, run("--out", dir.toString(), narrow.toString()), stderr);
    assertEquals(13 * 50, Files.size(dir.resolve("narrow.bin")));
    assertTrue(stdout.contains("picture: " + narrow + ", 100 × 50"), stdout);
    // --padded-width pads a narrow picture up to the head, not beyond.
    assertEquals(DotPrint.OK,
        run("--out", dir.toString(), "--padded-width", "384", narrow.toString()), stderr);
    assertEquals(48 * 50, Files.size(dir.resolve("narrow.bin")));
  }

  /** A file cut short or damaged in the ways files are. */
  static byte[] damaged(byte[] file, String how) {
    switch (how) {
      case "cut":
        return Arrays.copyOf(file, file.length / 3);
      case "no end":
        return Arrays.copyOf(file, file.length - 12); // a PNG without its IEND chunk
      case "flipped":
        byte[] b = file.clone();
        b[b.length / 2] ^= 0x10;
        return b;
      default:
        throw new IllegalArgumentException(how);
    }
  }

  @ParameterizedTest
  @ValueSource(strings = {"jpg cut", "png cut", "png no end", "png flipped", "gif cut", "bmp cut"})
  void truncatedOrDamagedPicturesExitWith3AndWriteNothing(String which) throws Exception {
    String[] w = which.split(" ", 2);
    // Noise, so that the data is large and every part of it matters.
    BufferedImage image = new BufferedImage(300, 200,
        w[0].equals("gif") ? BufferedImage.TYPE_BYTE_INDEXED : BufferedImage.TYPE_INT_RGB);
    java.util.SplittableRandom random = new java.util.SplittableRandom(11);
    for (int y = 0; y < 200; y++) {
      for (int x = 0; x < 300; x++) image.setRGB(x, y, random.nextInt(1 << 24));
    }
    Path whole = dir.resolve("whole." + w[0]);
    assertTrue(ImageIO.write(image, w[0], whole.toFile()));
    Path broken = dir.resolve("broken." + w[0]);
    Files.write(broken, damaged(Files.readAllBytes(whole), w[1]));
    Path out = dir.resolve("out");
    assertEquals(DotPrint.UNREADABLE,
        run("--out", out.toString(), "--pbm", "--escpos", broken.toString()), stdout);
    assertTrue(stderr.startsWith("dotprint: " + broken + ": "), stderr);
    assertTrue(stderr.contains("truncated") || stderr.contains("damaged")
        || stderr.contains("cannot be read as a picture"), stderr);
    assertFalse(Files.exists(out), "nothing written");
    assertEquals("", stdout);
    // The file it was cut from prints.
    assertEquals(DotPrint.OK, run("--out", out.toString(), whole.toString()), stderr);
  }

  @Test
  void anOutputFolderThatCannotBeWrittenSaysWhyAndNothingIsWritten() throws Exception {
    Path file = picture("f.png", 16, 8);
    Path plain = dir.resolve("plain");
    Files.writeString(plain, "x");
    String[][] cases = {
      {plain.toString(), "output folder " + plain + ": is a file, not a folder"},
      {plain.resolve("sub").toString(), "Not a directory"},
      {"/proc/dotprint-nope", "output folder /proc/dotprint-nope: cannot be made (/proc is on a proc file system"},
    };
    for (String[] c : cases) {
      if (c[0].startsWith("/proc") && !Files.isDirectory(Path.of("/proc/self"))) continue;
      assertEquals(DotPrint.FAILED, run("--out", c[0], file.toString()), c[0]);
      assertTrue(stderr.contains(c[1]), stderr);
      assertFalse(stdout.contains("wrote"), stdout);
    }
  }

  /** The enhanced PNG's pixels. */
  int[] enhanced(Path file, String kind, int w, int h) throws Exception {
    assertEquals(DotPrint.OK,
        run("--out", dir.toString(), "--enhance", kind, "--radius", "3", "--max-gain", "2",
            "--no-print", file.toString()), stderr);
    String base = file.getFileName().toString().replace(".png", "");
    BufferedImage out = ImageIO.read(dir.resolve(base + "-enhanced-" + kind + ".png").toFile());
    return out.getRGB(0, 0, w, h, null, 0, w);
  }

  @ParameterizedTest
  @ValueSource(strings = {"text", "image"})
  void enhancementLeavesNoFrame(String kind) throws Exception {
    // Stripes that run the full height: every window of a row sees what the windows of any other
    // row see, edges copied outward included, so every row comes out the same, the first three
    // and the last four too (the library alone would leave those as they were).
    int w = 40;
    int h = 24;
    BufferedImage stripes = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) stripes.setRGB(x, y, 0x102030 * ((x / 5) % 4 + 1));
    }
    Path file = dir.resolve("stripes.png");
    ImageIO.write(stripes, "png", file.toFile());
    int[] p = enhanced(file, kind, w, h);
    int changed = 0;
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        assertEquals(p[x], p[y * w + x], "(" + x + ", " + y + ") against row 0");
        if ((p[x] & 0xFFFFFF) != (stripes.getRGB(x, 0) & 0xFFFFFF)) changed++;
      }
    }
    assertTrue(changed >= w * h / 2, changed + " of " + w * h + " pixels enhanced");
    // Across, the same: the picture turned by a quarter gives its rows as columns.
    BufferedImage turned = new BufferedImage(h, w, BufferedImage.TYPE_INT_RGB);
    for (int y = 0; y < w; y++) {
      for (int x = 0; x < h; x++) turned.setRGB(x, y, stripes.getRGB(y, x));
    }
    Path turnedFile = dir.resolve("turned.png");
    ImageIO.write(turned, "png", turnedFile.toFile());
    int[] q = enhanced(turnedFile, kind, h, w);
    for (int y = 0; y < w; y++) {
      for (int x = 0; x < h; x++) assertEquals(q[y * h], q[y * h + x], "(" + x + ", " + y + ")");
    }
    // A uniform gray everywhere, corners included: convertGray makes 0x808080 127 (the weights
    // sum to a little under 1), wordEnhance's uniform window gives 127 · (1 + 2 · 48) / 49 =
    // 251.4 at gain 2; ImageEnhance leaves a window without spread as it is.
    BufferedImage gray = new BufferedImage(9, 9, BufferedImage.TYPE_INT_RGB);
    for (int y = 0; y < 9; y++) {
      for (int x = 0; x < 9; x++) gray.setRGB(x, y, 0x808080);
    }
    Path flat = dir.resolve("flat.png");
    ImageIO.write(gray, "png", flat.toFile());
    for (int v : enhanced(flat, kind, 9, 9)) {
      assertEquals(kind.equals("text") ? 0xFBFBFB : 0x808080, v & 0xFFFFFF);
    }
  }

  @Test
  void aPaddedWidthBelowThePicturesOwnWidthIsRefused() throws Exception {
    Path file = picture("p.png", 40, 10);
    assertEquals(DotPrint.USAGE, run("--out", dir.toString(), "--padded-width", "32", file.toString()));
    assertTrue(stderr.contains("--padded-width 32 is less than the picture's width 40"), stderr);
  }

  @Test
  void sendTargetsParse() throws Exception {
    Options o = Options.parse(new String[] {"--send", "printer.local"});
    assertEquals("printer.local", o.sendHost);
    assertEquals(9100, o.sendPort);
    o = Options.parse(new String[] {"--send", "127.0.0.1:9101"});
    assertEquals("127.0.0.1", o.sendHost);
    assertEquals(9101, o.sendPort);
    o = Options.parse(new String[] {"--send", "[::1]:9102"});
    assertEquals("::1", o.sendHost);
    assertEquals(9102, o.sendPort);
    o = Options.parse(new String[] {"--send", "::1"});
    assertEquals("::1", o.sendHost);
    assertEquals(9100, o.sendPort);
  }

  @Test
  void theHalftonesAndThresholdPrintWhatTheLayerPrints() throws Exception {
    Path file = picture("h.png", 120, 90);
    Pictures.Picture p = Pictures.read(file);
    PrinterProfile printer = PrinterProfile.builder(120).build();
    Object[][] table = {
      {new String[] {"--halftone", "ordered"}, Halftone.ORDERED, -1},
      {new String[] {"--halftone", "atkinson"}, Halftone.ATKINSON, -1},
      {new String[] {"--halftone", "threshold"}, Halftone.THRESHOLD, -1},
      {new String[] {"--threshold", "200"}, Halftone.THRESHOLD, 200},
      {new String[] {"--halftone", "threshold", "--threshold", "0"}, Halftone.THRESHOLD, 0},
    };
    for (Object[] c : table) {
      List<String> args = new ArrayList<>(List.of("--out", dir.toString(), file.toString()));
      args.addAll(List.of((String[]) c[0]));
      assertEquals(DotPrint.OK, run(args.toArray(new String[0])), stderr);
      PrintJob.Builder b = PrintJob.builder(p.pixels, p.width, p.height).align(Align.LEFT)
          .halftone((Halftone) c[1]);
      if ((int) c[2] >= 0) b.threshold((int) c[2]);
      assertArrayEquals(b.build(printer).raster().bytesOneIsLight(), Files.readAllBytes(dir.resolve("h.bin")),
          args.toString());
    }
    assertEquals(DotPrint.OK, run("--out", dir.toString(), "--threshold", "256", file.toString()), stderr);
    for (byte v : Files.readAllBytes(dir.resolve("h.bin"))) assertEquals(0, v, "every dot black");
  }

  @Test
  void justifiedGuardedJobsWithFeedToCutterCutsPrintTheirPreview() throws Exception {
    Path file = picture("logo.png", 100, 40);
    String[] common = {"--out", dir.toString(), "--paper", "80", "--width", "100", "--escpos", "--align", "centre",
        "--real-time-guard", "--cut", "feed-partial", "--cut-feed", "8", "--feed-mm", "2.5",
        file.toString()};
    assertEquals(DotPrint.OK, run(common), stderr);
    long padded = Files.size(dir.resolve("logo.escpos"));
    List<String> args = new ArrayList<>(List.of(common));
    args.add("--justify");
    assertEquals(DotPrint.OK, run(args.toArray(new String[0])), stderr);
    byte[] job = Files.readAllBytes(dir.resolve("logo.escpos"));
    assertEquals(padded - (72 - 13) * 40 + 6, job.length, "13-byte rows in place of 72, and ESC a twice");
    EscPosDecoder d = EscPosDecoder.decode(job, false, 576);
    assertEquals(66, d.cut);
    assertEquals(8, d.cutFeed);
    assertEquals(20, d.feedDots);
    assertEquals(0, d.feedLines);
    assertEquals(2, d.realTime.size());
    for (EscPosDecoder.Band b : d.bands) {
      assertEquals(104, b.widthDots);
      assertEquals(1, b.justification);
      assertTrue(b.realTimeDc4Off);
    }
    BufferedImage preview = ImageIO.read(dir.resolve("logo-print.png").toFile());
    assertEquals(576, preview.getWidth());
    for (int y = 0; y < d.rows.size(); y++) {
      for (int x = 0; x < 576; x++) {
        boolean black = y < 40 && (preview.getRGB(x, y) & 0xFFFFFF) == 0;
        assertEquals(black, d.rows.get(y)[x], "(" + x + ", " + y + ")");
      }
    }
    // --justify alone: the head is the raster's width, the picture at its left.
    assertEquals(DotPrint.OK, run("--out", dir.toString(), "--justify", "--escpos", file.toString()), stderr);
    EscPosDecoder left = EscPosDecoder.decode(Files.readAllBytes(dir.resolve("logo.escpos")), false, 384);
    assertEquals(0, left.bands.get(0).justification);
    assertEquals(104, left.bands.get(0).widthDots);
    assertEquals(384, ImageIO.read(dir.resolve("logo-print.png").toFile()).getWidth());
  }

  @Test
  void whatTheLayerRefusesOfTheOptionsIsABadCommandLine() throws Exception {
    Path file = picture("r.png", 200, 50);
    Path out = dir.resolve("none");
    Object[][] table = {
      {new String[] {"--enhance", "text", "--radius", "201"},
          "radius 201 is more than the picture's larger side (200 × 50); it must be at most 200"},
      {new String[] {"--format", "esc-star", "--width", "1100"},
          "the raster is 1104 dots wide, more than --format esc-star takes (1023 dots); give"
              + " --image-width-limit 1104 if the printer takes more"},
      {new String[] {"--format", "gs-l", "--width", "2500"}, "more than --format gs-l takes (2400 dots)"},
      {new String[] {"--format", "gs-l", "--width", "2500", "--image-width-limit", "2496"},
          "takes (2496 dots, --image-width-limit)"},
    };
    for (Object[] c : table) {
      List<String> args = new ArrayList<>(List.of("--out", out.toString(), "--escpos", file.toString()));
      args.addAll(List.of((String[]) c[0]));
      assertEquals(DotPrint.USAGE, run(args.toArray(new String[0])), args.toString());
      assertTrue(stderr.contains((String) c[1]), stderr);
      assertFalse(Files.exists(out), "nothing written, not even the folder");
    }
    assertEquals(DotPrint.OK, run("--out", out.toString(), "--enhance", "text", "--radius", "200",
        file.toString()), stderr);
    assertEquals(DotPrint.OK, run("--out", out.toString(), "--escpos", "--format", "esc-star",
        "--width", "1100", "--image-width-limit", "1104", file.toString()), stderr);
    EscPosDecoder wide = EscPosDecoder.decode(Files.readAllBytes(out.resolve("r.escpos")), false);
    assertEquals(1104, wide.bands.get(0).widthDots);
  }
}
