package cn.tarnwick.kesta.print;

import static cn.tarnwick.kesta.print.EscPosDecoder.bytes;
import static cn.tarnwick.kesta.print.EscPosDecoder.concat;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import java.util.ArrayList;
import java.util.List;
import java.util.SplittableRandom;
import org.junit.jupiter.api.Test;

/** The encoders on rasters made here: byte layout, bands, inversion, chunks, bad arguments. */
class EscPosTest {
  /** A random raster, padding white. */
  static Raster random(int width, int height, long seed) {
    SplittableRandom r = new SplittableRandom(seed);
    int rowBytes = (width + 7) / 8;
    byte[] rows = new byte[rowBytes * height];
    r.nextBytes(rows);
    int spare = rowBytes * 8 - width;
    for (int y = 0; y < height && spare > 0; y++) rows[y * rowBytes + rowBytes - 1] &= (byte) (0xFF << spare);
    return Raster.ofBlackBits(width, height, rows);
  }

  static PrinterProfile.Builder printer(int head) {
    return PrinterProfile.builder(head);
  }

  /** Every decoded dot equals the raster's; decoded rows past the raster and dots past its width are white. */
  static void assertSameDots(Raster raster, EscPosDecoder d) {
    assertTrue(d.rows.size() >= raster.height(), d.rows.size() + " rows decoded");
    int[] preview = raster.preview();
    for (int y = 0; y < d.rows.size(); y++) {
      boolean[] row = d.rows.get(y);
      assertTrue(row.length >= raster.width(), "row " + y + " is " + row.length + " dots");
      for (int x = 0; x < row.length; x++) {
        boolean expected = y < raster.height() && x < raster.width() && raster.isBlack(x, y);
        if (row[x] != expected) {
          throw new AssertionError("dot (" + x + ", " + y + ") decodes " + (row[x] ? "black" : "white"));
        }
        if (y < raster.height() && x < raster.width()) {
          assertEquals(expected ? 0xFF000000 : 0xFFFFFFFF, preview[y * raster.width() + x]);
        }
      }
    }
  }

  // 10 dots wide, two rows, 1 = black: row 0 dots 0 and 9, row 1 dots 2..7.
  static final Raster TINY = Raster.ofBlackBits(10, 2, bytes(0x80, 0x40, 0x3F, 0x00));

  @Test
  void tinyJobsByteForByte() {
    PrinterProfile base = printer(10).feedLines(3).cut(Cut.PARTIAL).build();
    assertArrayEquals(
        concat(bytes(0x1B, 0x40), bytes(0x1D, 0x76, 0x30, 0x00, 2, 0, 2, 0),
            bytes(0x80, 0x40, 0x3F, 0x00), bytes(0x1B, 0x64, 3), bytes(0x1D, 0x56, 0x01)),
        EscPos.job(TINY, base));
    assertArrayEquals(
        concat(bytes(0x1B, 0x40), bytes(0x1D, 0x28, 0x4C, 14, 0, 0x30, 0x70, 0x30, 1, 1, 0x31, 10, 0, 2, 0),
            bytes(0x80, 0x40, 0x3F, 0x00), bytes(0x1D, 0x28, 0x4C, 2, 0, 0x30, 0x32),
            bytes(0x1B, 0x64, 3), bytes(0x1D, 0x56, 0x01)),
        EscPos.job(TINY, base.toBuilder().command(RasterCommand.GS_L).build()));
    // ESC *: column x holds rows 0..23 top bit first; row 0 has dots 0 and 9, row 1 dots 2..7.
    byte[] columns = new byte[30];
    columns[0] = (byte) 0x80;
    for (int x = 2; x <= 7; x++) columns[3 * x] = 0x40;
    columns[27] = (byte) 0x80;
    assertArrayEquals(
        concat(bytes(0x1B, 0x40), bytes(0x1B, 0x33, 24), bytes(0x1B, 0x2A, 33, 10, 0), columns,
            bytes(0x0A), bytes(0x1B, 0x32), bytes(0x1B, 0x64, 3), bytes(0x1D, 0x56, 0x01)),
        EscPos.job(TINY, base.toBuilder().command(RasterCommand.ESC_STAR).build()));
    assertArrayEquals(bytes(0x1B, 0x40),
        EscPos.job(Raster.ofBlackBits(8, 0, new byte[0]), base.toBuilder().feedLines(0).cut(Cut.NONE).build()));
    assertArrayEquals(bytes(0x1D, 0x56, 0x00), EscPos.cut(Cut.FULL));
  }

  @Test
  void gsV0BandsAroundTheDefaultHeight() {
    // {rows, expected band heights} with the default band of 256 rows.
    int[][] table = {{255, 255}, {256, 256}, {257, 256, 1}, {513, 256, 256, 1}, {1, 1}};
    for (int[] c : table) {
      Raster r = random(384, c[0], c[0]);
      EscPosDecoder d = EscPosDecoder.decode(EscPos.job(r, printer(384).build()), false);
      List<Integer> heights = new ArrayList<>();
      for (EscPosDecoder.Band b : d.bands) {
        assertEquals("GS v 0", b.command);
        assertEquals(384, b.widthDots);
        heights.add(b.rows);
      }
      List<Integer> expected = new ArrayList<>();
      for (int k = 1; k < c.length; k++) expected.add(c[k]);
      assertEquals(expected, heights, c[0] + " rows");
      assertEquals(c[0], d.rows.size());
      assertSameDots(r, d);
      assertTrue(d.startsWithInit);
      assertEquals(1, d.initCount);
      assertEquals(3, d.feedLines);
      assertEquals(-1, d.cut);
    }
    // A band height of the caller's own.
    EscPosDecoder d = EscPosDecoder.decode(EscPos.gsV0(random(16, 100, 7), 1), false);
    assertEquals(100, d.bands.size());
  }

  @Test
  void escStarStripesOf24RowsWithWhiteBelowTheRaster() {
    for (int height : new int[] {1, 23, 24, 25, 48, 100}) {
      for (int width : new int[] {1, 13, 384}) {
        Raster r = random(width, height, 31L * height + width);
        PrinterProfile p = printer(width).command(RasterCommand.ESC_STAR).build();
        EscPosDecoder d = EscPosDecoder.decode(EscPos.job(r, p), false);
        assertEquals((height + 23) / 24, d.bands.size());
        assertEquals(-1, d.lineSpacing, "line spacing restored");
        assertSameDots(r, d);
      }
    }
  }

  @Test
  void transposeOfAnEightByEightBlockBitByBit() {
    SplittableRandom r = new SplittableRandom(8);
    for (int k = 0; k < 2000; k++) {
      long x = k < 64 ? 1L << k : r.nextLong(); // every single bit, then random blocks
      long t = EscPos.transpose8(x);
      for (int row = 0; row < 8; row++) {
        for (int col = 0; col < 8; col++) {
          long in = x >>> (56 - 8 * row) >>> (7 - col) & 1;
          long out = t >>> (56 - 8 * col) >>> (7 - row) & 1;
          assertEquals(in, out, Long.toHexString(x) + " at " + row + ", " + col);
        }
      }
    }
  }

  @Test
  void gsLBandsCutAtTheParameterLimit() {
    // 200 dots: 25 bytes a row, 65,525 / 25 = 2621 rows exactly fill p = 65,535.
    Raster r = random(200, 2622, 5);
    EscPosDecoder d = EscPosDecoder.decode(EscPos.gsL(r, 65535), false);
    assertEquals(2, d.bands.size());
    assertEquals(2621, d.bands.get(0).rows);
    assertEquals(65535, d.bands.get(0).parameterBytes);
    assertEquals(1, d.bands.get(1).rows);
    assertEquals(35, d.bands.get(1).parameterBytes);
    assertSameDots(r, d);
    byte[] s = EscPos.gsL(r, 65535);
    assertEquals(0xFF, s[3] & 0xFF); // pL
    assertEquals(0xFF, s[4] & 0xFF); // pH

    // 576 dots: 72 bytes a row, at most 910 rows (p = 65,530); the default band is smaller.
    int[][] table = {{65535, 910}, {256, 256}, {910, 910}, {911, 910}};
    for (int[] c : table) {
      Raster wide = random(576, 2000, c[0]);
      EscPosDecoder w = EscPosDecoder.decode(EscPos.gsL(wide, c[0]), false);
      assertEquals(c[1], w.bands.get(0).rows, "band " + c[0]);
      for (EscPosDecoder.Band b : w.bands) assertTrue(b.parameterBytes <= 65535);
      assertSameDots(wide, w);
    }
    assertEquals(910, EscPos.gsLBandRows(72, 65535));
    assertEquals(7, EscPos.gsLBandRows(8192, 256)); // the widest head, 65535 dots
    IllegalArgumentException e =
        assertThrows(IllegalArgumentException.class, () -> EscPos.gsLBandRows(65526, 256));
    assertTrue(e.getMessage().contains("65526") && e.getMessage().contains("65525"), e.getMessage());
  }

  @Test
  void lightBitsInvertEveryImageByteAndNothingElse() {
    Raster r = random(20, 30, 11); // 3 bytes a row, 4 padding dots each
    for (RasterCommand c : RasterCommand.values()) {
      PrinterProfile black = printer(20).command(c).build();
      PrinterProfile light = black.toBuilder().lightBits(true).build();
      byte[] b = EscPos.job(r, black);
      byte[] l = EscPos.job(r, light);
      assertEquals(b.length, l.length, c.toString());
      EscPosDecoder db = EscPosDecoder.decode(b, false);
      EscPosDecoder dl = EscPosDecoder.decode(l, true);
      assertSameDots(r, db);
      assertSameDots(r, dl);
      // Under the wrong reading every dot, padding included, turns over.
      if (c == RasterCommand.GS_V0) {
        EscPosDecoder wrong = EscPosDecoder.decode(l, false);
        for (int y = 0; y < 30; y++) {
          for (int x = 0; x < 24; x++) {
            assertEquals(x >= 20 || !r.isBlack(x, y), wrong.rows.get(y)[x]);
          }
        }
      }
    }
    byte[] light = r.bytesOneIsLight();
    byte[] black = r.bytes();
    for (int i = 0; i < black.length; i++) assertEquals((byte) ~black[i], light[i]);
  }

  @Test
  void chunksFlushEachAndPauseBetween() throws IOException {
    byte[] data = new byte[10];
    new SplittableRandom(3).nextBytes(data);
    // {chunk, pause, expected events}
    Object[][] table = {
      {4, 20, List.of("write 4", "flush", "pause 20", "write 4", "flush", "pause 20", "write 2", "flush")},
      {5, 0, List.of("write 5", "flush", "write 5", "flush")},
      {0, 50, List.of("write 10", "flush")},
      {10, 50, List.of("write 10", "flush")},
      {64, 50, List.of("write 10", "flush")},
      {1, 0, List.of("write 1", "flush", "write 1", "flush", "write 1", "flush", "write 1", "flush",
          "write 1", "flush", "write 1", "flush", "write 1", "flush", "write 1", "flush",
          "write 1", "flush", "write 1", "flush")},
    };
    for (Object[] c : table) {
      Recorder out = new Recorder();
      ChunkedWriter.write(out, data, (int) c[0], (int) c[1], ms -> out.events.add("pause " + ms));
      assertEquals(c[2], out.events, "chunk " + c[0]);
      assertArrayEquals(data, out.data.toByteArray());
    }
    Recorder empty = new Recorder();
    ChunkedWriter.write(empty, new byte[0], 4, 20, ms -> empty.events.add("pause"));
    assertEquals(List.of(), empty.events);
  }

  @Test
  void aPauseInterruptedStopsTheWriting() {
    Recorder out = new Recorder();
    byte[] data = new byte[10];
    InterruptedIOException e =
        assertThrows(InterruptedIOException.class,
            () -> ChunkedWriter.write(out, data, 4, 20, ms -> {
              throw new InterruptedException();
            }));
    assertTrue(Thread.interrupted(), "interrupt flag set again");
    assertEquals(4, e.bytesTransferred);
    assertEquals(List.of("write 4", "flush"), out.events);
  }

  @Test
  void printJobWritesInTheProfilesChunks() throws IOException {
    Raster r = Raster.ofBlackBits(16, 3, bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF));
    PrinterProfile p = printer(16).chunk(7, 0).build();
    byte[] job = EscPos.job(r, p);
    assertEquals(2 + 8 + 6 + 3, job.length);
    Recorder out = new Recorder();
    ChunkedWriter.write(out, job, p.chunkBytes(), p.pauseMillis());
    assertEquals(List.of("write 7", "flush", "write 7", "flush", "write 5", "flush"), out.events);
    assertArrayEquals(job, out.data.toByteArray());
  }

  @Test
  void badArgumentsNameTheirNumbers() {
    Object[][] table = {
      {(Runnable) () -> PrinterProfile.builder(0), "0"},
      {(Runnable) () -> PrinterProfile.builder(65536), "65536"},
      {(Runnable) () -> printer(384).bandRows(0), "0 rows"},
      {(Runnable) () -> printer(384).bandRows(65536), "65536"},
      {(Runnable) () -> printer(384).feedLines(256), "256"},
      {(Runnable) () -> printer(384).feedLines(-1), "-1"},
      {(Runnable) () -> printer(384).chunk(-1, 0), "-1 bytes"},
      {(Runnable) () -> printer(384).chunk(16, -5), "-5 ms"},
      {(Runnable) () -> printer(384).maxRows(0), "maxRows is 0"},
      {(Runnable) () -> EscPos.feed(300), "300"},
      {(Runnable) () -> EscPos.gsLBandRows(0, 256), "0 bytes"},
      {(Runnable) () -> EscPos.gsLBandRows(72, 0), "0 rows"},
      {(Runnable) () -> EscPos.gsV0(TINY, 0), "0 rows"},
      {(Runnable) () -> Raster.ofBlackBits(10, 2, new byte[3]), "3 bytes"},
      {(Runnable) () -> Raster.ofBlackBits(10, 1, bytes(0, 0x01)), "after dot 10"},
      {(Runnable) () -> EscPos.job(TINY, printer(8).build()), "10 dots wide on a 8-dot head"},
    };
    for (Object[] c : table) {
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class, ((Runnable) c[0])::run);
      assertTrue(e.getMessage().contains((String) c[1]), e.getMessage());
    }
    assertThrows(NullPointerException.class, () -> ChunkedWriter.write(null, new byte[1], 1, 0));
    assertFalse(TINY.isBlack(1, 0));
  }
}
