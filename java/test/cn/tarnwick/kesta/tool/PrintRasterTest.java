package cn.tarnwick.kesta.tool;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.SplittableRandom;
import org.junit.jupiter.api.Test;

/** The files made from the packed raster: byte layout, inversion, bands, preview. */
class PrintRasterTest {
  static byte[] bytes(int... values) {
    byte[] b = new byte[values.length];
    for (int i = 0; i < values.length; i++) b[i] = (byte) values[i];
    return b;
  }

  static byte[] concat(byte[]... parts) {
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    for (byte[] p : parts) out.writeBytes(p);
    return out.toByteArray();
  }

  // 10 dots wide, padded to 16, two rows; 1 = light as the library packs.
  static final PrintRaster TINY = new PrintRaster(10, 16, 2, bytes(0xBF, 0xC0, 0x0F, 0xFF));

  @Test
  void pbmIsP4WithEveryByteInverted() {
    byte[] header = "P4\n# dotprint raster, 1 = black\n16 2\n".getBytes(StandardCharsets.US_ASCII);
    assertArrayEquals(concat(header, bytes(0x40, 0x3F, 0xF0, 0x00)), TINY.pbm());
  }

  @Test
  void escposIsInitOneGsV0BandAndFeed() {
    byte[] expected =
        concat(
            bytes(0x1B, 0x40),
            bytes(0x1D, 0x76, 0x30, 0x00, 2, 0, 2, 0),
            bytes(0x40, 0x3F, 0xF0, 0x00),
            bytes(0x1B, 0x64, 0x03));
    assertArrayEquals(expected, TINY.escpos());
  }

  /** Cuts an ESC/POS stream of this tool back into its bands: {rowBytes, rows, data offset}. */
  static List<int[]> bands(byte[] s) {
    assertArrayEquals(PrintRaster.ESC_INIT, Arrays.copyOfRange(s, 0, 2), "ESC @ first");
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
    assertArrayEquals(PrintRaster.ESC_FEED, Arrays.copyOfRange(s, i, s.length), "ESC d 3 last");
    return bands;
  }

  @Test
  void tallRastersSplitIntoBandsOfAtMost256Rows() {
    int rows = 600;
    byte[] packed = new byte[rows * 3];
    new SplittableRandom(1).nextBytes(packed);
    PrintRaster raster = new PrintRaster(20, 24, rows, packed);
    byte[] stream = raster.escpos();
    List<int[]> bands = bands(stream);
    assertEquals(3, bands.size());
    int[] expectedRows = {256, 256, 88};
    ByteArrayOutputStream data = new ByteArrayOutputStream();
    for (int b = 0; b < 3; b++) {
      assertEquals(3, bands.get(b)[0], "bytes a row");
      assertEquals(expectedRows[b], bands.get(b)[1], "rows of band " + b);
      data.write(stream, bands.get(b)[2], 3 * expectedRows[b]);
    }
    byte[] inverted = data.toByteArray();
    for (int i = 0; i < packed.length; i++) assertEquals((byte) ~packed[i], inverted[i], "" + i);
    // Exactly 256 rows stay one band; 257 make two.
    assertEquals(1, bands(new PrintRaster(8, 8, 256, new byte[256]).escpos()).size());
    assertEquals(2, bands(new PrintRaster(8, 8, 257, new byte[257]).escpos()).size());
  }

  @Test
  void wideRowsUseTheHighByteOfTheWidth() {
    PrintRaster raster = new PrintRaster(2048, 2048, 1, new byte[256]);
    int[] band = bands(raster.escpos()).get(0);
    assertEquals(256, band[0]);
  }

  @Test
  void previewIsDrawnFromThePackedBits() {
    BufferedImage image = TINY.preview();
    assertEquals(16, image.getWidth());
    assertEquals(2, image.getHeight());
    String[] rows = {".#........######", "####............"};
    for (int y = 0; y < 2; y++) {
      for (int x = 0; x < 16; x++) {
        int rgb = image.getRGB(x, y) & 0xFFFFFF;
        assertEquals(rows[y].charAt(x) == '#' ? 0x000000 : 0xFFFFFF, rgb, "(" + x + ", " + y + ")");
      }
    }
  }

  @Test
  void thePrintPathThroughTheLibraryKeepsOneForLight() {
    int w = 0xFFFFFFFF;
    int k = 0xFF000000;
    Pictures.Picture picture = new Pictures.Picture(new int[] {w, k, w, k, k, k}, 3, 2);
    PrintRaster raster = PrintRaster.of(picture, 8);
    assertArrayEquals(bytes(0xBF, 0x1F), raster.packed);
    // In PBM and ESC/POS the dark dots are the set bits.
    byte[] pbm = raster.pbm();
    assertArrayEquals(bytes(0x40, 0xE0), Arrays.copyOfRange(pbm, pbm.length - 2, pbm.length));
  }
}
