package cn.tarnwick.kesta.print;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.SplittableRandom;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/**
 * Pictures laid out as {@code Bitmap.getPixels} leaves them (offset, stride) and pictures fed by
 * rows: the same bytes as the packed whole array, the rows asked for in order and once, bad
 * layouts refused by name, and a big picture fed by rows in a small heap.
 */
class PictureRowsTest {
  static final PrinterProfile P58 = PrinterProfile.builder(PrinterProfile.DOTS_58MM).build();

  /** The packed picture's rows, handed out as the app would, and a log of what was asked. */
  static final class Fed implements RowSource {
    final int[] packed;
    final int width;
    final List<int[]> asked = new ArrayList<>();

    Fed(int[] packed, int width) {
      this.packed = packed;
      this.width = width;
    }

    @Override
    public void fill(int y, int count, int[] pixels) {
      asked.add(new int[] {y, count});
      // What the band held before must not count: spoil the whole array first.
      Arrays.fill(pixels, 0x5A5A5A5A);
      System.arraycopy(packed, y * width, pixels, 0, count * width);
    }

    /** The requests covered rows 0 .. height − 1 in order, each once, none of more than {@code most}. */
    void assertInOrderEachOnce(int height, int most) {
      int next = 0;
      for (int[] a : asked) {
        assertEquals(next, a[0], "rows asked out of order: " + describe());
        assertTrue(a[1] >= 1 && a[1] <= most, a[1] + " rows at once: " + describe());
        next += a[1];
      }
      assertEquals(height, next, describe());
    }

    String describe() {
      StringBuilder s = new StringBuilder();
      for (int[] a : asked) s.append(' ').append(a[0]).append('+').append(a[1]);
      return s.toString();
    }
  }

  /** {@code packed} copied into a bigger array at {@code offset}, rows {@code stride} apart, junk around. */
  static int[] laidOut(int[] packed, int width, int height, int offset, int stride, long seed) {
    int first = offset + Math.min(0, (height - 1) * stride);
    int end = offset + Math.max(0, (height - 1) * stride) + width;
    int[] a = new int[end + 5];
    SplittableRandom r = new SplittableRandom(seed);
    for (int i = 0; i < a.length; i++) a[i] = r.nextInt();
    assertTrue(first >= 0);
    for (int y = 0; y < height; y++) System.arraycopy(packed, y * width, a, offset + y * stride, width);
    return a;
  }

  static void assertSameJob(PrintJob expected, PrintJob got, String what) {
    assertArrayEquals(expected.escPos(), got.escPos(), what);
    assertArrayEquals(expected.preview(), got.preview(), what);
  }

  @Test
  void offsetAndStrideGiveTheJobOfThePackedPicture() {
    SplittableRandom r = new SplittableRandom(61);
    // {width, height, offset, stride}: a window of a wider picture, the rows bottom up, one
    // row, one column; pictures kept, scaled down and scaled up (enlarge).
    int[][] layouts = {
      {50, 40, 0, 50}, {50, 40, 7, 64}, {50, 40, 39 * 64 + 3, -64}, {50, 40, 39 * 50, -50},
      {1, 30, 5, 3}, {30, 1, 9, 30}, {600, 35, 13, 611}, {700, 9, 8 * 700, -700},
      {384, 20, 1, 385}, {2, 2, 0, 1000},
    };
    for (int[] c : layouts) {
      for (int kind : new int[] {0, 4}) {
        int[] packed = ScalingTest.alphaPicture(c[0], c[1], kind, r);
        int[] pixels = laidOut(packed, c[0], c[1], c[2], c[3], r.nextLong());
        int[] before = pixels.clone();
        for (boolean enlarge : new boolean[] {false, true}) {
          String what = Arrays.toString(c) + " alpha kind " + kind + " enlarge " + enlarge;
          PrintJob expected = PrintJob.builder(packed, c[0], c[1]).enlarge(enlarge).build(P58);
          PrintJob got =
              PrintJob.builder(pixels, c[2], c[3], c[0], c[1]).enlarge(enlarge).build(P58);
          assertSameJob(expected, got, what);
        }
        assertArrayEquals(before, pixels, "the caller's array is not changed");
      }
    }
  }

  @Test
  void rowsFedInBandsScaleAsTheLiteralReferenceDoes() {
    SplittableRandom r = new SplittableRandom(1500);
    // {width, height, new width, new height}: shrinking by factors that do not divide (rows
    // shared by two output rows), enlarging, the same size, one row, more than 257 source rows
    // an output row (planar sums), and the benchmark's photo.
    int[][] sizes = {
      {97, 89, 36, 33}, {40, 31, 97, 77}, {33, 530, 7, 2}, {50, 50, 50, 50}, {7, 1, 3, 1},
      {5, 300, 5, 1}, {2000, 1500, 576, 432}, {125, 36, 36, 125}, {64, 64, 64, 63},
    };
    for (int[] c : sizes) {
      for (int kind = 0; kind < 6; kind++) {
        if (c[0] * c[1] > 100_000 && kind % 2 == 1) continue;
        int[] packed = ScalingTest.alphaPicture(c[0], c[1], kind, r);
        int bg = kind == 0 ? 0xFFFFFF : r.nextInt(1 << 24);
        int[] expected = ScalingTest.Literal.scale(packed, c[0], c[1], c[2], c[3], bg);
        // Bands of one row (each band then grows to one output row's rows), a few rows, and
        // more than the picture.
        for (int band : new int[] {1, 2, 3, 5, 8, 64, 100_000}) {
          if (c[0] * c[1] > 100_000 && band < 8) continue;
          Fed fed = new Fed(packed, c[0]);
          PictureRows rows = PictureRows.of(fed, c[0], c[1], band);
          String what = Arrays.toString(c) + " alpha kind " + kind + " band " + band;
          assertArrayEquals(expected, rows.scale(c[2], c[3], bg), what);
          int span = (c[1] + c[3] - 1) / c[3] + 1;
          fed.assertInOrderEachOnce(c[1], Math.max(band, span));
        }
      }
    }
  }

  @Test
  void aJobFedByRowsIsTheJobOfTheWholeArray() {
    SplittableRandom r = new SplittableRandom(12);
    // Kept (the rows composited as they come), fitted, enlarged, and wider than one band of
    // the default size (1 MB of rows at 3000 columns is 87 rows).
    int[][] sizes = {{300, 200}, {1000, 700}, {3000, 400}, {99, 1}, {5, 99}};
    for (int[] c : sizes) {
      int[] packed = ScalingTest.alphaPicture(c[0], c[1], 4, r);
      for (boolean enlarge : new boolean[] {false, true}) {
        Fed fed = new Fed(packed, c[0]);
        PrintJob got = PrintJob.builder(c[0], c[1], fed).enlarge(enlarge).build(P58);
        PrintJob expected = PrintJob.builder(packed, c[0], c[1]).enlarge(enlarge).build(P58);
        assertSameJob(expected, got, Arrays.toString(c) + " enlarge " + enlarge);
        int span = (c[1] + got.height() - 1) / got.height() + 1;
        fed.assertInOrderEachOnce(c[1], Math.max(PictureRows.BAND_WORDS / c[0], span));
      }
    }
    // The stages read the rows once, the first time a picture is asked for.
    int[] packed = ScalingTest.alphaPicture(700, 300, 0, r);
    Fed fed = new Fed(packed, 700);
    PrintJob.Stages stages = PrintJob.builder(700, 300, fed).stages(P58);
    assertEquals(0, fed.asked.size(), "nothing read before a picture is asked for");
    assertArrayEquals(PrintJob.builder(packed, 700, 300).stages(P58).scaled(), stages.scaled());
    int requests = fed.asked.size();
    assertSameJob(PrintJob.builder(packed, 700, 300).build(P58), stages.job(), "stages");
    assertEquals(requests, fed.asked.size(), "no row read twice");
    // Each build reads the rows again from the top, the same way.
    Fed again = new Fed(packed, 700);
    PrintJob.Builder builder = PrintJob.builder(700, 300, again);
    PrintJob first = builder.build(P58);
    String firstRequests = again.describe();
    assertSameJob(first, builder.build(P58), "the second build");
    assertSameJob(first, builder.stages(P58).job(), "stages after a build");
    assertEquals(firstRequests + firstRequests + firstRequests, again.describe());
  }

  @Test
  void badLayoutsNameTheValueAndBuildNothing() {
    int[] pixels = new int[100];
    Object[][] table = {
      {(Runnable) () -> PrintJob.builder(pixels, -1, 10, 10, 10), "offset is -1"},
      {(Runnable) () -> PrintJob.builder(pixels, 0, 9, 10, 10), "stride is 9 for a picture 10 wide"},
      {(Runnable) () -> PrintJob.builder(pixels, 0, -9, 10, 2), "stride is -9"},
      {(Runnable) () -> PrintJob.builder(pixels, 0, Integer.MIN_VALUE, 10, 2), "put row 1 at index -2147483648, before"},
      {(Runnable) () -> PrintJob.builder(pixels, 1, 10, 10, 10), "reach index 100, but pixels holds 100"},
      {(Runnable) () -> PrintJob.builder(pixels, 0, 11, 10, 10), "reach index 108"},
      {(Runnable) () -> PrintJob.builder(pixels, 0, Integer.MAX_VALUE, 10, 2), "reach index 2147483656"},
      {(Runnable) () -> PrintJob.builder(pixels, 80, -10, 10, 10), "put row 9 at index -10, before"},
      {(Runnable) () -> PrintJob.builder(pixels, 0, 10, 0, 10), "a picture is 0 × 10"},
      {(Runnable) () -> PrintJob.builder(pixels, 0, 10, 10, -3), "a picture is 10 × -3"},
      {(Runnable) () -> PrintJob.builder(10, 0, (y, n, p) -> {}), "a picture is 10 × 0"},
      {(Runnable) () -> PrintJob.builder(-5, 10, (y, n, p) -> {}), "a picture is -5 × 10"},
    };
    for (Object[] c : table) {
      IllegalArgumentException e =
          assertThrows(IllegalArgumentException.class, ((Runnable) c[0])::run);
      assertTrue(e.getMessage().contains((String) c[1]), e.getMessage());
    }
    assertEquals("pixels is null",
        assertThrows(NullPointerException.class, () -> PrintJob.builder(null, 0, 1, 1, 1))
            .getMessage());
    assertEquals("rows is null",
        assertThrows(NullPointerException.class, () -> PrintJob.builder(1, 1, (RowSource) null))
            .getMessage());
    // The whole array exactly, forwards and backwards, is taken.
    PrintJob.builder(pixels, 0, 10, 10, 10).build(P58);
    PrintJob.builder(pixels, 90, -10, 10, 10).build(P58);
  }

  @Test
  void aRowSourceThatFailsEndsTheBuild() {
    IllegalStateException stop = new IllegalStateException("camera gone");
    RowSource failing = (y, count, pixels) -> {
      if (y > 0) throw stop;
      Arrays.fill(pixels, 0, count * 800, 0xFF000000);
    };
    PrintJob.Builder builder = PrintJob.builder(800, 600, failing);
    assertSame(stop, assertThrows(IllegalStateException.class, () -> builder.build(P58)));
  }

  @Test
  void aCountedSourceThatFallsShortEndsTheBuildNamingTheRowAndNothingIsSent() throws Exception {
    PrinterProfile p80 = PrinterProfile.builder(PrinterProfile.DOTS_80MM).build();
    int width = 576;
    int height = 1200;
    int[] packed = new int[width * height];
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) packed[y * width + x] = pixel(x, y, width, height);
    }
    // Which band falls short (0 the first, 1 the second), and what it returns for count rows.
    Object[][] cases = {
      {0, (java.util.function.IntUnaryOperator) count -> count - 1},
      {0, (java.util.function.IntUnaryOperator) count -> 0},
      {1, (java.util.function.IntUnaryOperator) count -> count / 2},
      {1, (java.util.function.IntUnaryOperator) count -> 0},
      {1, (java.util.function.IntUnaryOperator) count -> -1},
      {0, (java.util.function.IntUnaryOperator) count -> count + 1},
    };
    // 80 mm: the rows as they are; 58 mm: scaled on the way.
    for (PrinterProfile printer : new PrinterProfile[] {p80, P58}) {
      for (Object[] c : cases) {
        int band = (Integer) c[0];
        java.util.function.IntUnaryOperator returned = (java.util.function.IntUnaryOperator) c[1];
        List<int[]> asked = new ArrayList<>();
        RowSource rows = RowSource.counted((y, count, pixels) -> {
          asked.add(new int[] {y, count});
          int said = asked.size() - 1 == band ? returned.applyAsInt(count) : count;
          int wrote = Math.max(0, Math.min(said, count));
          System.arraycopy(packed, y * width, pixels, 0, wrote * width);
          return said;
        });
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        IllegalStateException e = assertThrows(IllegalStateException.class,
            () -> PrintJob.builder(width, height, rows).build(printer).writeTo(out));
        String what = printer.headWidth() + " dots, band " + band;
        assertEquals(band + 1, asked.size(), what + ": no row asked after the short band");
        int y = asked.get(band)[0];
        int count = asked.get(band)[1];
        int said = returned.applyAsInt(count);
        String expected = said >= 0 && said < count
            ? "the row source filled " + said + " of the " + count + " rows asked from row " + y
                + ": row " + (y + said) + " is missing"
            : "the row source says it filled " + said + " rows when " + count
                + " were asked from row " + y + "; it must be 0.." + count;
        assertEquals(expected, e.getMessage(), what);
        assertEquals(0, out.size(), what + ": nothing sent");
        // The stages see it too, at their first picture.
        asked.clear();
        PrintJob.Stages stages = PrintJob.builder(width, height, rows).stages(printer);
        assertEquals(expected, assertThrows(IllegalStateException.class, stages::scaled).getMessage());
      }
      // A source that fills every band says so and prints what the whole array prints.
      RowSource full = RowSource.counted((y, count, pixels) -> {
        System.arraycopy(packed, y * width, pixels, 0, count * width);
        return count;
      });
      assertSameJob(PrintJob.builder(packed, width, height).build(printer),
          PrintJob.builder(width, height, full).build(printer), printer.headWidth() + " dots");
    }
    assertEquals("rows is null",
        assertThrows(NullPointerException.class, () -> RowSource.counted(null)).getMessage());
  }

  /** The same picture, pixel by pixel, in the parent and in the child JVM. */
  static int pixel(int x, int y, int width, int height) {
    int h = x * 0x9E3779B1 ^ y * 0x85EBCA77;
    h ^= h >>> 15;
    h *= 0x2C1B3C6D;
    h ^= h >>> 12;
    int r = (x * 255 / width + (h & 63)) & 0xFF;
    int g = (y * 255 / height + ((h >>> 6) & 63)) & 0xFF;
    int b = ((x + y) * 255 / (width + height) + ((h >>> 12) & 63)) & 0xFF;
    // A see-through band at the top, where the rows are composited as they are summed.
    int a = y < height / 10 ? (h >>> 24) : 255;
    return a << 24 | r << 16 | g << 8 | b;
  }

  static String digest(byte[] bytes) throws Exception {
    byte[] d = java.security.MessageDigest.getInstance("SHA-256").digest(bytes);
    StringBuilder s = new StringBuilder();
    for (byte v : d) s.append(String.format("%02x", v & 0xFF));
    return s.toString();
  }

  static String digest(int[] words) throws Exception {
    java.nio.ByteBuffer b = java.nio.ByteBuffer.allocate(words.length * 4);
    b.asIntBuffer().put(words);
    return digest(b.array());
  }

  /** What the child prints, and what the parent computes from the whole array. */
  static String describe(PrintJob job) throws Exception {
    return job.width() + "x" + job.height() + " escpos " + digest(job.escPos()) + " preview "
        + digest(job.preview());
  }

  /**
   * Run in a child JVM with a small heap: for each {@code width height} pair, the picture
   * {@link #pixel} makes, fed by rows, through a 58 mm job.
   */
  public static void main(String[] args) throws Exception {
    for (int i = 0; i + 1 < args.length; i += 2) {
      int width = Integer.parseInt(args[i]);
      int height = Integer.parseInt(args[i + 1]);
      int[] next = {0};
      RowSource rows = (y, count, pixels) -> {
        if (y != next[0]) throw new IllegalStateException("row " + y + " asked, " + next[0] + " next");
        next[0] += count;
        for (int j = 0; j < count; j++) {
          for (int x = 0; x < width; x++) pixels[j * width + x] = pixel(x, y + j, width, height);
        }
      };
      PrintJob job = PrintJob.builder(width, height, rows).build(P58);
      if (next[0] != height) throw new IllegalStateException(next[0] + " of " + height + " rows read");
      System.out.println(describe(job));
    }
    System.out.println("heap " + Runtime.getRuntime().maxMemory());
  }

  static int[] whole(int width, int height) {
    int[] p = new int[width * height];
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) p[y * width + x] = pixel(x, y, width, height);
    }
    return p;
  }

  static String location(Class<?> c) throws Exception {
    return Paths.get(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
  }

  @Test
  void twelveMegapixelsFedByRowsInA64MegabyteHeapGiveTheBytesOfTheWholeArray() throws Exception {
    // 12 MP is 48 MB as one array; 6000 × 6000 (144 MB) could not be one in this heap at all.
    int[][] sizes = {{4000, 3000}, {6000, 6000}};
    List<String> command = new ArrayList<>(List.of(
        Paths.get(System.getProperty("java.home"), "bin", "java").toString(),
        "-Xmx64m", "-Xcheck:jni",
        "-Djava.library.path=" + System.getProperty("java.library.path"),
        "-cp", location(PictureRowsTest.class) + File.pathSeparator + location(PrintJob.class),
        PictureRowsTest.class.getName()));
    for (int[] s : sizes) {
      command.add(Integer.toString(s[0]));
      command.add(Integer.toString(s[1]));
    }
    Process child = new ProcessBuilder(command).redirectErrorStream(true).start();
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    try (InputStream in = child.getInputStream()) {
      in.transferTo(out);
    }
    assertTrue(child.waitFor(60, TimeUnit.SECONDS), "the child ran past a minute");
    String said = out.toString(StandardCharsets.UTF_8);
    assertEquals(0, child.exitValue(), said);
    assertTrue(!said.contains("WARNING"), said);
    List<String> lines = List.of(said.trim().split("\n"));
    assertEquals(sizes.length + 1, lines.size(), said);
    long heap = Long.parseLong(lines.get(sizes.length).substring("heap ".length()));
    assertTrue(heap <= 64L << 20, "the child's heap is " + heap + " bytes");
    for (int i = 0; i < sizes.length; i++) {
      int[] pixels = whole(sizes[i][0], sizes[i][1]);
      assertEquals(describe(PrintJob.builder(pixels, sizes[i][0], sizes[i][1]).build(P58)),
          lines.get(i), Arrays.toString(sizes[i]));
    }
  }
}
