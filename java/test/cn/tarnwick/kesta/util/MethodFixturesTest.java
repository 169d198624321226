package cn.tarnwick.kesta.util;

import static cn.tarnwick.kesta.util.Fixtures.assertBytes;
import static cn.tarnwick.kesta.util.Fixtures.assertWords;
import static cn.tarnwick.kesta.util.Fixtures.bytes;
import static cn.tarnwick.kesta.util.Fixtures.filled;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.SplittableRandom;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Small worked examples of every method, through the real JVM and the built library. */
class MethodFixturesTest {
  static int rgb(int r, int g, int b) {
    return 0xFF000000 | (r << 16) | (g << 8) | b;
  }

  /** The gray value in Java's strict double arithmetic: (r·0.3 + g·0.59) + b·0.11, truncated. */
  static int javaGray(int p) {
    return (int) ((((p >> 16) & 0xFF) * 0.3 + ((p >> 8) & 0xFF) * 0.59) + (p & 0xFF) * 0.11);
  }

  // --- point filters --------------------------------------------------------------------------

  @Test
  void convertGrayWorkedExamples() {
    int[] in = {0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFF7F7F7F, 0x80FF0000, 0x00FFFFFF, 0xFFC86432};
    int[] expected = {
      0xFFFFFFFF, 0xFF000000, 0xFF7F7F7F, 0xFF7F7F7F, 0x804C4C4C, 0x00FFFFFF, 0xFF7C7C7C
    };
    assertWords(expected, BitmapJniUtil.convertGray(in.clone(), 7, 1), "row");
    assertWords(expected, BitmapJniUtil.convertGray(in.clone(), 1, 7), "column");
  }

  @Test
  void convertGrayMatchesStrictDoubleArithmeticOnEveryGrayAndRandomColours() {
    int[] in = new int[256 + 8192];
    for (int v = 0; v < 256; v++) in[v] = rgb(v, v, v);
    SplittableRandom random = new SplittableRandom(7);
    for (int i = 256; i < in.length; i++) in[i] = random.nextInt();
    int[] out = BitmapJniUtil.convertGray(in.clone(), 64, in.length / 64);
    int lowered = 0;
    for (int i = 0; i < in.length; i++) {
      int g = javaGray(in[i]);
      int expected = (in[i] & 0xFF000000) | g * 0x010101;
      assertEquals(Fixtures.hex(expected), Fixtures.hex(out[i]), "pixel " + Fixtures.hex(in[i]));
      if (i < 256 && g == i - 1) lowered++;
    }
    // Of the equal-channel grays, 67 fall one short through the truncated double sum.
    assertEquals(67, lowered);
  }

  static Stream<Arguments> thresholds() {
    int w = 0xFFFFFFFF;
    int b = 0xFF000000;
    return Stream.of(
        // pixel, convertSingle, convertInk
        Arguments.of(rgb(127, 127, 127), w, w),
        Arguments.of(rgb(126, 127, 127), b, b),
        Arguments.of(rgb(126, 126, 126), b, b),
        Arguments.of(rgb(255, 125, 0), b, w),
        Arguments.of(rgb(255, 126, 0), w, w),
        Arguments.of(rgb(0, 255, 0), b, w),
        Arguments.of(rgb(0, 178, 0), b, w),
        Arguments.of(rgb(0, 177, 0), b, b),
        Arguments.of(rgb(255, 0, 0), b, b),
        Arguments.of(rgb(0, 0, 255), b, b),
        Arguments.of(rgb(255, 255, 0), w, w),
        Arguments.of(rgb(255, 0, 255), w, b),
        Arguments.of(0x00FFFFFF, w, w),
        Arguments.of(0x00000000, b, b));
  }

  @ParameterizedTest(name = "{index}: {0}")
  @MethodSource("thresholds")
  void convertSingleAndInkThresholds(int pixel, int single, int ink) {
    assertWords(new int[] {single}, BitmapJniUtil.convertSingle(new int[] {pixel}, 1, 1), "single");
    assertWords(new int[] {ink}, BitmapJniUtil.convertInk(new int[] {pixel}, 1, 1), "ink");
  }

  @Test
  void convertNegativeInvertsColoursKeepsAlphaAndUndoesItself() {
    int[] p = {0xFF123456, 0x00000000, 0x80FF00FF};
    int[] once = BitmapJniUtil.convertNegative(p, 3, 1);
    assertWords(new int[] {0xFFEDCBA9, 0x00FFFFFF, 0x8000FF00}, once, "negative");
    BitmapJniUtil.convertNegative(p, 3, 1);
    assertWords(new int[] {0xFF123456, 0x00000000, 0x80FF00FF}, p, "twice");
  }

  // --- relief -------------------------------------------------------------------------------

  @Test
  void reliefOfAFlatPictureIs127AfterTheFirstPixelAndKeepsAlpha() {
    assertWords(
        new int[] {0xFFDCDCDC, 0xFF7F7F7F, 0xFF7F7F7F, 0xFF7F7F7F},
        BitmapJniUtil.convertRelief(filled(4, 0xFF336699), 2, 2),
        "opaque");
    assertWords(
        new int[] {0x00DCDCDC, 0x007F7F7F, 0x007F7F7F},
        BitmapJniUtil.convertRelief(filled(3, 0x00336699), 3, 1),
        "alpha 0");
  }

  @Test
  void reliefComparesWithThePixelTwoVisitsBackColumnByColumnAndClamps() {
    int k = 0xFF000000;
    int w = 0xFFFFFFFF;
    // 2 × 3, columns B W W and B W W. The walk goes down column 0, then column 1: (1, 0) is
    // compared with (0, 1), not with (0, 0) as a row walk would, and (0, 2) with (0, 0).
    int[] p = {k, k, w, w, w, w};
    int g = 0xFF7F7F7F;
    // Levels 383 and −127 are clamped to white and black: no spill into other channels.
    assertWords(new int[] {g, k, w, g, w, w}, BitmapJniUtil.convertRelief(p, 2, 3), "relief");
    // The first pixel against the word 0: black 127, white 383 (clamped), 127-gray 255.
    assertWords(new int[] {g}, BitmapJniUtil.convertRelief(new int[] {k}, 1, 1), "black");
    assertWords(new int[] {w}, BitmapJniUtil.convertRelief(new int[] {w}, 1, 1), "white");
    assertWords(
        new int[] {w}, BitmapJniUtil.convertRelief(new int[] {rgb(127, 127, 127)}, 1, 1), "127");
    // A single row: (2, 0) against (0, 0).
    assertWords(new int[] {g, w, w}, BitmapJniUtil.convertRelief(new int[] {k, w, w}, 3, 1), "row");
  }

  // --- edge strokes -------------------------------------------------------------------------

  @Test
  void strokesOfAHardVerticalEdge() {
    int k = 0xFF000000;
    int w = 0xFFFFFFFF;
    int[] picture = {k, k, w, w, k, k, w, w, k, k, w, w};
    int s = 0x00FFFFFF;
    int[] bright = {
      0, 0, 0, 0,
      0, s, s, 0,
      0, 0, 0, 0
    };
    int[] pixels = picture.clone();
    // Stale words in strokes: the right-most column gets the border value, not these.
    int[] strokes = filled(12, 0x12345678);
    int[] out = BitmapJniUtil.convertStrokeByArr(pixels, strokes, 4, 3, true);
    assertWords(bright, out, "bright strokes");
    int[] dark = new int[12];
    for (int i = 0; i < 12; i++) dark[i] = bright[i] ^ 0x00FFFFFF;
    assertWords(
        dark,
        BitmapJniUtil.convertStrokeByArr(picture.clone(), filled(12, 0x12345678), 4, 3, false),
        "dark strokes");
  }

  @Test
  void strokesOfARampAndOfOneWhitePixel() {
    int[] ramp = new int[12];
    int[] columns = {0xFF0A0A0A, 0xFF141414, 0xFF1E1E1E, 0xFF282828};
    for (int i = 0; i < 12; i++) ramp[i] = columns[i % 4];
    int[] out = BitmapJniUtil.convertStrokeByArr(ramp, new int[12], 4, 3, true);
    assertWords(new int[] {0, 0, 0, 0, 0, 0x545454, 0x505050, 0, 0, 0, 0, 0}, out, "ramp");

    int[] dot = filled(25, 0xFF000000);
    dot[12] = 0xFFFFFFFF;
    int[] expected = new int[25];
    for (int y = 1; y <= 3; y++) {
      for (int x = 1; x <= 3; x++) expected[y * 5 + x] = 0x00FFFFFF;
    }
    expected[12] = 0; // the white pixel itself: H = V = 0
    assertWords(expected, BitmapJniUtil.convertStrokeByArr(dot, new int[25], 5, 5, true), "dot");
  }

  @Test
  void strokesLeaveTheGrayPictureWithItsAlphaInPixels() {
    int[] pixels = {0xFF123456, 0x80123456, 0x00FFFFFF};
    int[] strokes = new int[3];
    int[] out = BitmapJniUtil.convertStrokeByArr(pixels, strokes, 3, 1, false);
    assertWords(new int[] {0xFF2D2D2D, 0x802D2D2D, 0x00FFFFFF}, pixels, "pixels");
    // One row: every element is a border, 255 when the strokes are dark.
    assertWords(filled(3, 0x00FFFFFF), out, "result");
    assertWords(out, strokes, "strokes");
  }

  // --- pencil sketch ------------------------------------------------------------------------

  static Stream<Arguments> sketches() {
    int k = 0xFF000000;
    int w = 0xFFFFFFFF;
    return Stream.of(
        // width, height, picture, blurred values left in pixels, result
        Arguments.of(1, 1, new int[] {0xFF020202}, new int[] {253}, new int[] {0xFF7F7F7F}),
        Arguments.of(1, 1, new int[] {0xFF030303}, new int[] {252}, new int[] {w}),
        Arguments.of(3, 1, new int[] {k, w, w}, new int[] {85, 28, 37}, new int[] {k, w, w}),
        Arguments.of(1, 3, new int[] {k, w, w}, new int[] {85, 28, 37}, new int[] {k, w, w}),
        Arguments.of(
            4, 1,
            new int[] {0xFF404040, 0xFF808080, 0xFFC0C0C0, 0xFFFFFFFF},
            new int[] {96, 71, 57, 55},
            new int[] {0xFF656565, 0xFFB0B0B0, 0xFFF7F7F7, w}),
        Arguments.of(5, 4, filled(20, 0x00FFFFFF), new int[20], filled(20, w)),
        Arguments.of(61, 3, filled(183, k), filled(183, 254), filled(183, k)),
        // Blurred value 255 (divisor 0) where a small picture is all black: black.
        Arguments.of(3, 3, filled(9, k), filled(9, 255), filled(9, k)));
  }

  @ParameterizedTest(name = "{index}: {0} × {1}")
  @MethodSource("sketches")
  void sketchWorkedExamples(int width, int height, int[] picture, int[] blurred, int[] result) {
    int[] pixels = picture.clone();
    int[] sketch = filled(picture.length, 0x5A5A5A5A); // its entry content is never read
    int[] out = BitmapJniUtil.convertSketch(sketch, pixels, width, height);
    assertWords(result, out, "result");
    assertWords(result, sketch, "sketch");
    assertWords(blurred, pixels, "blurred values in pixels");
  }

  // --- enhancements -------------------------------------------------------------------------

  static Stream<Arguments> uniformWindows() {
    return Stream.of(
        // low byte c, maxGain, output at (1, 1); 0 means not written
        Arguments.of(255, 2, 0xFFFFFFFF),
        Arguments.of(255, 0, 0xFF1C1C1C),
        Arguments.of(128, 2, 0xFFF1F1F1),
        Arguments.of(128, 4, 0xFFFFFFFF),
        Arguments.of(40, 4, 0xFF929292),
        Arguments.of(40, 10, 0xFFFFFFFF),
        Arguments.of(20, 4, 0xFF494949),
        Arguments.of(0, 4, 0));
  }

  @ParameterizedTest(name = "c {0}, maxGain {1}")
  @MethodSource("uniformWindows")
  void wordEnhanceOfAUniformPicture(int c, int maxGain, int centre) {
    // 4 × 4 with radius 1 has one handled position, (1, 1). Only the low byte counts.
    int[] src = filled(16, 0x12345600 | c);
    int marker = 0x11223344;
    int[] dst = filled(16, marker);
    int[] out = BitmapJniUtil.wordEnhance(src, dst, 4, 4, 1, maxGain);
    int[] expected = filled(16, marker);
    if (centre != 0) expected[5] = centre;
    assertWords(expected, out, "result");
    assertWords(expected, dst, "dst");
    assertWords(filled(16, 0x12345600 | c), src, "src");
  }

  @Test
  void wordEnhanceHandlesExactlyTheInnerPositionsAndNoneAtRadius0() {
    int[] src = filled(25, 0xFFFFFFFF);
    int[] out = BitmapJniUtil.wordEnhance(src, new int[25], 5, 5, 1, 2);
    int[] expected = new int[25];
    for (int i : new int[] {6, 7, 11, 12}) expected[i] = 0xFFFFFFFF;
    assertWords(expected, out, "5 × 5, radius 1");
    assertWords(filled(25, 7), BitmapJniUtil.wordEnhance(src, filled(25, 7), 5, 5, 0, 2), "r 0");
  }

  @Test
  void imageEnhanceScalesEachChannelByTheWholePictureVariance() {
    int[] src = filled(16, 0x806432C8);
    src[5] = 0x806E32C8; // red 110 at (1, 1)
    int marker = 0x01020304;
    int[][] cases = {{2, 0xFF7532C8}, {1000, 0xFF7532C8}, {1, 0xFF6E32C8}};
    for (int[] c : cases) {
      int[] dst = filled(16, marker);
      int[] out = BitmapJniUtil.ImageEnhance(src.clone(), dst, 4, 4, 1, c[0]);
      int[] expected = filled(16, marker);
      expected[5] = c[1];
      assertWords(expected, out, "red 110, maxGain " + c[0]);
    }
    src[5] = 0x80A032C8; // red 160
    assertEquals(
        Fixtures.hex(0xFFD532C8),
        Fixtures.hex(BitmapJniUtil.ImageEnhance(src.clone(), new int[16], 4, 4, 1, 2)[5]));
    assertEquals(
        Fixtures.hex(0xFFFF32C8),
        Fixtures.hex(BitmapJniUtil.ImageEnhance(src.clone(), new int[16], 4, 4, 1, 3)[5]));
  }

  @Test
  void imageEnhanceAtRadius0CopiesTheInputOpaqueExceptTheLastRowAndColumn() {
    int[] src = Fixtures.noise(12, 3);
    int[] out = BitmapJniUtil.ImageEnhance(src, filled(12, 9), 4, 3, 0, 4);
    for (int y = 0; y < 3; y++) {
      for (int x = 0; x < 4; x++) {
        int i = y * 4 + x;
        int expected = (x < 3 && y < 2) ? src[i] | 0xFF000000 : 9;
        assertEquals(Fixtures.hex(expected), Fixtures.hex(out[i]), "(" + x + ", " + y + ")");
      }
    }
  }

  // --- print raster -------------------------------------------------------------------------

  static int greenWord(int green) {
    return green << 8;
  }

  static Stream<Arguments> dithers() {
    int w = 0x00FFFFFF;
    return Stream.of(
        Arguments.of(1, 1, new int[] {greenWord(127)}, new int[] {0}),
        Arguments.of(1, 1, new int[] {greenWord(128)}, new int[] {w}),
        Arguments.of(1, 1, new int[] {0xFFFF7FFF}, new int[] {0}),
        Arguments.of(1, 1, new int[] {0x00008000}, new int[] {w}),
        Arguments.of(2, 1, new int[] {greenWord(254), greenWord(128)}, new int[] {w, w}),
        Arguments.of(2, 1, new int[] {greenWord(100), greenWord(100)}, new int[] {0, w}),
        Arguments.of(2, 2, filled(4, greenWord(128)), new int[] {w, 0, 0, w}),
        Arguments.of(3, 2, filled(6, 0xFFFFFFFF), filled(6, w)),
        Arguments.of(3, 2, filled(6, 0xFF000000), new int[6]));
  }

  @ParameterizedTest(name = "{index}: {0} × {1}")
  @MethodSource("dithers")
  void ditherWorkedExamples(int width, int height, int[] picture, int[] expected) {
    int[] pixels = picture.clone();
    assertWords(expected, BitmapJniUtil.doDither(pixels, width, height), "result");
    assertWords(expected, pixels, "pixels");
  }

  @Test
  void ditherDividesEachShareTowardZero() {
    // One column: only the below share flows. Levels 100 → black (error 100, share 31); 131 →
    // white (error −124, share −620/16 = −38, not −39); 166 − 38 = 128 → white, where a
    // rounding toward minus infinity would leave 127, black.
    int[] column = {greenWord(100), greenWord(100), greenWord(166)};
    assertWords(new int[] {0, 0x00FFFFFF, 0x00FFFFFF}, BitmapJniUtil.doDither(column, 1, 3), "");
  }

  @Test
  void dotsPadEveryRowWithLightDots() {
    int w = 0x00FFFFFF;
    int[] pixels = {w, 0, w, 0, 0, 0};
    byte[] dots = BitmapJniUtil.convertArgbToGrayscale(pixels, 3, 2, 8);
    assertBytes(bytes(1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1), dots, "dots");
    byte[] packed = BitmapJniUtil.createRawMonochromeData(dots, 16);
    assertBytes(bytes(0xBF, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), packed, "packed");
  }

  @Test
  void dotsReadOnlyTheLowestByte() {
    int[] pixels = {0xFFFFFF7F, 0x00000080, 0xFFFF0000, 0x7F7F7FFF};
    assertBytes(
        bytes(0, 1, 0, 1), BitmapJniUtil.convertArgbToGrayscale(pixels, 4, 1, 4), "no padding");
    assertBytes(filled8(6, 1), BitmapJniUtil.convertArgbToGrayscale(new int[0], 0, 2, 3), "w 0");
    assertEquals(0, BitmapJniUtil.convertArgbToGrayscale(pixels, 4, 0, 8).length, "height 0");
  }

  static byte[] filled8(int count, int value) {
    byte[] b = new byte[count];
    java.util.Arrays.fill(b, (byte) value);
    return b;
  }

  @Test
  void packingSetsABitOnlyForDotValue1() {
    assertBytes(
        bytes(0x81, 0, 0, 0, 0, 0, 0, 0),
        BitmapJniUtil.createRawMonochromeData(bytes(1, 0, 0, 0, 0, 0, 0, 1), 8),
        "1 … 1");
    assertBytes(new byte[8], BitmapJniUtil.createRawMonochromeData(filled8(8, -1), 8), "0xFF");
    assertBytes(new byte[8], BitmapJniUtil.createRawMonochromeData(filled8(8, 2), 8), "2");
    // 12 dots: the first byte holds dots 0 to 7, dots 8 to 11 are dropped, the rest is 0.
    byte[] twelve = bytes(0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1);
    assertBytes(bytes(0x7E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        BitmapJniUtil.createRawMonochromeData(twelve, 12), "12");
    assertBytes(new byte[7], BitmapJniUtil.createRawMonochromeData(filled8(7, 1), 7), "7");
    // A length below dots.length packs only the first `length` dots.
    assertBytes(bytes(0xFF, 0, 0, 0, 0, 0, 0, 0),
        BitmapJniUtil.createRawMonochromeData(filled8(20, 1), 8), "8 of 20");
  }
}
