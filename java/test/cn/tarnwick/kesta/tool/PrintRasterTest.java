package cn.tarnwick.kesta.tool;

import static cn.tarnwick.kesta.print.EscPosDecoder.bytes;
import static cn.tarnwick.kesta.print.EscPosDecoder.concat;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import cn.tarnwick.kesta.print.PrintJob;
import cn.tarnwick.kesta.print.Raster;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.SplittableRandom;
import org.junit.jupiter.api.Test;

/**
 * The files the tool makes from the print layer's raster (PBM, preview), and the printer its
 * options describe to the layer: byte layout, inversion, bands, feed and cut.
 */
class PrintRasterTest {
  // 10 dots wide (two bytes a row), two rows, 1 = black: row 0 dot 1, row 1 dots 0 to 3.
  static final Raster TINY = Raster.ofBlackBits(10, 2, bytes(0x40, 0x00, 0xF0, 0x00));

  static byte[] stream(Raster raster, String... options) throws Exception {
    return cn.tarnwick.kesta.print.EscPos.job(
        raster, DotPrint.profile(Options.parse(options), raster.width()));
  }

  @Test
  void pbmIsP4WithTheBlackBitsAsTheyAre() {
    byte[] header = "P4\n# dotprint raster, 1 = black\n16 2\n".getBytes(StandardCharsets.US_ASCII);
    assertArrayEquals(concat(header, bytes(0x40, 0x00, 0xF0, 0x00)), Pictures.pbm(TINY));
  }

  @Test
  void theOptionsDescribeThePrinterToTheLayer() throws Exception {
    byte[] init = bytes(0x1B, 0x40);
    byte[] feed3 = bytes(0x1B, 0x64, 0x03);
    byte[] data = bytes(0x40, 0x00, 0xF0, 0x00);
    // ESC * columns: three bytes each, top row in bit 7; column 0 has row 1, column 1 rows 0
    // and 1, columns 2 and 3 row 1.
    byte[] columns = new byte[30];
    columns[0] = 0x40;
    columns[3] = (byte) 0xC0;
    columns[6] = 0x40;
    columns[9] = 0x40;
    Object[][] cases = {
      {new String[] {}, concat(init, bytes(0x1D, 0x76, 0x30, 0x00, 2, 0, 2, 0), data, feed3)},
      {new String[] {"--cut", "full", "--feed", "5"},
       concat(init, bytes(0x1D, 0x76, 0x30, 0x00, 2, 0, 2, 0), data, bytes(0x1B, 0x64, 5),
           bytes(0x1D, 0x56, 0x00))},
      {new String[] {"--cut", "partial", "--feed", "0"},
       concat(init, bytes(0x1D, 0x76, 0x30, 0x00, 2, 0, 2, 0), data, bytes(0x1D, 0x56, 0x01))},
      {new String[] {"--light-bits"},
       concat(init, bytes(0x1D, 0x76, 0x30, 0x00, 2, 0, 2, 0), bytes(0xBF, 0xFF, 0x0F, 0xFF),
           feed3)},
      {new String[] {"--band", "1"},
       concat(init, bytes(0x1D, 0x76, 0x30, 0x00, 2, 0, 1, 0), bytes(0x40, 0x00),
           bytes(0x1D, 0x76, 0x30, 0x00, 2, 0, 1, 0), bytes(0xF0, 0x00), feed3)},
      {new String[] {"--format", "gs-l"},
       concat(init, bytes(0x1D, 0x28, 0x4C, 14, 0, 0x30, 0x70, 0x30, 1, 1, 0x31, 10, 0, 2, 0),
           data, bytes(0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32), feed3)},
      {new String[] {"--format", "esc-star"},
       concat(init, bytes(0x1B, 0x33, 24), bytes(0x1B, 0x2A, 33, 10, 0), columns, bytes(0x0A),
           bytes(0x1B, 0x32), feed3)},
    };
    for (Object[] c : cases) {
      String[] options = (String[]) c[0];
      assertArrayEquals((byte[]) c[1], stream(TINY, options), String.join(" ", options));
    }
  }

  /** Cuts a GS v 0 stream back into its bands: {rowBytes, rows, data offset}. */
  static List<int[]> bands(byte[] s) {
    assertArrayEquals(bytes(0x1B, 0x40), Arrays.copyOfRange(s, 0, 2), "ESC @ first");
    List<int[]> bands = new ArrayList<>();
    int i = 2;
    while (i < s.length - 3) {
      assertArrayEquals(bytes(0x1D, 0x76, 0x30, 0x00), Arrays.copyOfRange(s, i, i + 4), "GS v 0");
      int x = (s[i + 4] & 0xFF) | (s[i + 5] & 0xFF) << 8;
      int y = (s[i + 6] & 0xFF) | (s[i + 7] & 0xFF) << 8;
      bands.add(new int[] {x, y, i + 8});
      i += 8 + x * y;
    }
    assertEquals(s.length - 3, i, "the bands end where the feed starts");
    assertArrayEquals(bytes(0x1B, 0x64, 0x03), Arrays.copyOfRange(s, i, s.length), "ESC d 3 last");
    return bands;
  }

  @Test
  void tallRastersSplitIntoBandsOfAtMost256Rows() throws Exception {
    int rows = 600;
    byte[] black = new byte[rows * 3];
    new SplittableRandom(1).nextBytes(black);
    Raster raster = Raster.ofBlackBits(24, rows, black);
    byte[] stream = stream(raster);
    List<int[]> bands = bands(stream);
    assertEquals(3, bands.size());
    int[] expectedRows = {256, 256, 88};
    ByteArrayOutputStream data = new ByteArrayOutputStream();
    for (int b = 0; b < 3; b++) {
      assertEquals(3, bands.get(b)[0], "bytes a row");
      assertEquals(expectedRows[b], bands.get(b)[1], "rows of band " + b);
      data.write(stream, bands.get(b)[2], 3 * expectedRows[b]);
    }
    assertArrayEquals(black, data.toByteArray());
    // Exactly 256 rows stay one band; 257 make two.
    assertEquals(1, bands(stream(Raster.ofBlackBits(8, 256, new byte[256]))).size());
    assertEquals(2, bands(stream(Raster.ofBlackBits(8, 257, new byte[257]))).size());
  }

  @Test
  void wideRowsUseTheHighByteOfTheWidth() throws Exception {
    int[] band = bands(stream(Raster.ofBlackBits(2048, 1, new byte[256]))).get(0);
    assertEquals(256, band[0]);
  }

  @Test
  void previewIsDrawnFromTheRastersBits() {
    BufferedImage image = Pictures.previewImage(TINY.preview(), TINY.width(), TINY.height());
    assertEquals(10, image.getWidth());
    assertEquals(2, image.getHeight());
    String[] rows = {".#........", "####......"};
    for (int y = 0; y < 2; y++) {
      for (int x = 0; x < 10; x++) {
        int rgb = image.getRGB(x, y) & 0xFFFFFF;
        assertEquals(rows[y].charAt(x) == '#' ? 0x000000 : 0xFFFFFF, rgb, "(" + x + ", " + y + ")");
      }
    }
  }

  @Test
  void thePrintPathThroughTheLibraryKeepsOneForLightInTheBinFile() throws Exception {
    int w = 0xFFFFFFFF;
    int k = 0xFF000000;
    Raster raster =
        PrintJob.builder(new int[] {w, k, w, k, k, k}, 3, 2)
            .align(cn.tarnwick.kesta.print.Align.LEFT)
            .build(DotPrint.profile(Options.parse(new String[0]), 8))
            .raster();
    assertArrayEquals(bytes(0xBF, 0x1F), raster.bytesOneIsLight());
    // In PBM and ESC/POS the dark dots are the set bits.
    byte[] pbm = Pictures.pbm(raster);
    assertArrayEquals(bytes(0x40, 0xE0), Arrays.copyOfRange(pbm, pbm.length - 2, pbm.length));
  }
}
