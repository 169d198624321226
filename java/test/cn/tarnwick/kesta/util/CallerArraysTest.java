package cn.tarnwick.kesta.util;

import static cn.tarnwick.kesta.util.Fixtures.assertBytes;
import static cn.tarnwick.kesta.util.Fixtures.assertWords;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/** What each method leaves in the caller's arrays, and that its result is a new array. */
class CallerArraysTest {
  static final int W = 23;
  static final int H = 17;

  static int[] picture() {
    return Fixtures.scene(W, H, 11);
  }

  @ParameterizedTest
  @EnumSource(
      value = Methods.class,
      names = {"CONVERT_GRAY", "CONVERT_RELIEF", "CONVERT_SINGLE", "CONVERT_INK",
               "CONVERT_NEGATIVE", "DO_DITHER"})
  void inPlaceMethodsLeaveTheResultInPixels(Methods m) {
    int[] original = picture();
    Object[] args = m.arguments(original, W, H);
    int[] result = (int[]) m.call(args);
    int[] pixels = (int[]) args[0];
    assertNotSame(pixels, result);
    assertWords(result, pixels, m.javaName + ": pixels");
    assertTrue(!Arrays.equals(original, result), m.javaName + " changed nothing");
    // A new array: writing into it leaves pixels alone.
    int[] kept = pixels.clone();
    Arrays.fill(result, 0x5A5A5A5A);
    assertWords(kept, pixels, m.javaName + ": pixels after the result was overwritten");
  }

  @Test
  void strokesLeaveTheGrayPictureInPixelsAndTheResultInStrokes() {
    int[] original = picture();
    int[] pixels = original.clone();
    int[] strokes = new int[W * H];
    int[] result = BitmapJniUtil.convertStrokeByArr(pixels, strokes, W, H, true);
    assertNotSame(strokes, result);
    assertWords(result, strokes, "strokes");
    assertWords(BitmapJniUtil.convertGray(original.clone(), W, H), pixels, "pixels");
  }

  @Test
  void sketchLeavesBlurredValuesInPixelsAndTheResultInSketch() {
    int[] original = picture();
    int[] pixels = original.clone();
    int[] sketch = new int[W * H];
    int[] result = BitmapJniUtil.convertSketch(sketch, pixels, W, H);
    assertNotSame(sketch, result);
    assertWords(result, sketch, "sketch");
    for (int i = 0; i < pixels.length; i++) {
      assertTrue(pixels[i] >= 0 && pixels[i] <= 255, "blurred value " + pixels[i] + " at " + i);
      assertEquals(0xFF000000, result[i] & 0xFF000000, "opaque result");
      assertEquals((result[i] & 0xFF) * 0x010101, result[i] & 0xFFFFFF, "gray result");
    }
  }

  @ParameterizedTest
  @EnumSource(value = Methods.class, names = {"WORD_ENHANCE", "IMAGE_ENHANCE"})
  void enhancementsLeaveSrcAloneAndTheResultInDst(Methods m) {
    int[] src = picture();
    int[] dst = Fixtures.noise(W * H, 5);
    int[] dstBefore = dst.clone();
    Object[] args = {src, dst, W, H, 2, 4};
    int[] result = (int[]) m.call(args);
    assertNotSame(dst, result);
    assertWords(picture(), src, m.javaName + ": src");
    assertWords(result, dst, m.javaName + ": dst");
    // The border keeps dst's own words: rows 0, 1 and the last three, and the same columns.
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) {
        if (x < 2 || y < 2 || x > W - 4 || y > H - 4) {
          assertEquals(dstBefore[y * W + x], result[y * W + x], "border (" + x + ", " + y + ")");
        }
      }
    }
  }

  @Test
  void theByteMethodsChangeNothing() {
    int[] words = BitmapJniUtil.doDither(picture(), W, H);
    int[] before = words.clone();
    byte[] dots = BitmapJniUtil.convertArgbToGrayscale(words, W, H, 24);
    assertWords(before, words, "pixels");
    assertEquals(H * 24, dots.length);
    byte[] dotsBefore = dots.clone();
    byte[] packed = BitmapJniUtil.createRawMonochromeData(dots, dots.length);
    assertNotSame(dots, packed);
    assertBytes(dotsBefore, dots, "dots");
    assertEquals(dots.length, packed.length);
  }

  @ParameterizedTest
  @EnumSource(Methods.class)
  void zeroSizesGiveAnEmptyResultAndChangeNothing(Methods m) {
    for (int[] size : new int[][] {{0, 5}, {5, 0}, {0, 0}}) {
      int[] source = Fixtures.noise(6, 2);
      Object[] args = m.arguments(source, size[0], size[1]);
      if (m == Methods.CREATE_RAW_MONOCHROME_DATA) args[1] = 0;
      Object[] before = Methods.deepCopy(args);
      Object result = m.call(args);
      int length = result instanceof int[] ? ((int[]) result).length : ((byte[]) result).length;
      int expected =
          m == Methods.CONVERT_ARGB_TO_GRAYSCALE ? size[1] * (int) args[3] : 0;
      assertEquals(expected, length, m.javaName + " " + size[0] + " × " + size[1]);
      assertArgumentsEqual(before, args, m.javaName);
    }
  }

  @ParameterizedTest
  @EnumSource(Methods.class)
  void elementsPastTheSizesAreNeitherReadNorWritten(Methods m) {
    int w = 9;
    int h = 7;
    int[] source = Fixtures.scene(w, h, 4);
    int[] longer = Arrays.copyOf(source, w * h + 5);
    for (int i = w * h; i < longer.length; i++) longer[i] = 0x7E000000 + i;
    Object[] exact = m.arguments(source, w, h);
    Object[] padded = m.arguments(longer, w, h);
    if (m == Methods.CREATE_RAW_MONOCHROME_DATA) padded[1] = w * h;
    Object exactResult = m.call(exact);
    Object paddedResult = m.call(padded);
    if (exactResult instanceof int[]) {
      assertWords((int[]) exactResult, (int[]) paddedResult, m.javaName + ": result");
    } else {
      assertBytes((byte[]) exactResult, (byte[]) paddedResult, m.javaName + ": result");
    }
    for (int i : m.arrayParams()) {
      if (padded[i] instanceof int[]) {
        int[] a = (int[]) padded[i];
        assertWords((int[]) exact[i], Arrays.copyOf(a, w * h), m.javaName + ": in the picture");
        for (int k = w * h; k < a.length; k++) assertEquals(0x7E000000 + k, a[k], "past it");
      }
    }
  }

  static void assertArgumentsEqual(Object[] expected, Object[] actual, String what) {
    for (int i = 0; i < expected.length; i++) {
      if (expected[i] instanceof int[]) {
        assertWords((int[]) expected[i], (int[]) actual[i], what + ": argument " + i);
      } else if (expected[i] instanceof byte[]) {
        assertBytes((byte[]) expected[i], (byte[]) actual[i], what + ": argument " + i);
      }
    }
  }
}
