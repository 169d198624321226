package cn.tarnwick.kesta.print;

import static cn.tarnwick.kesta.print.EscPosDecoder.bytes;
import static cn.tarnwick.kesta.print.EscPosDecoder.concat;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InterruptedIOException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * The profile's options past the image itself: justification, each command's range, the pause
 * per band, feeds and cuts, the real-time guard; every stream read back by the decoder.
 */
class PrinterOptionsTest {
  /** Every decoded row, head wide, equals the job's preview row; rows past the job are white. */
  static void assertPrintsThePreview(PrintJob job, EscPosDecoder d) {
    int[] preview = job.preview();
    assertTrue(d.rows.size() >= job.height(), d.rows.size() + " rows for " + job.height());
    for (int y = 0; y < d.rows.size(); y++) {
      boolean[] row = d.rows.get(y);
      assertEquals(job.width(), row.length, "row " + y);
      for (int x = 0; x < row.length; x++) {
        boolean black = y < job.height() && preview[y * job.width() + x] == 0xFF000000;
        if (row[x] != black) throw new AssertionError("dot (" + x + ", " + y + ") differs");
      }
    }
  }

  static int indexOf(byte[] s, byte[] what, int from) {
    outer:
    for (int i = from; i + what.length <= s.length; i++) {
      for (int k = 0; k < what.length; k++) if (s[i + k] != what[k]) continue outer;
      return i;
    }
    return -1;
  }

  @Test
  void justifiedJobsSendThePicturesColumnsAndPrintTheSameDots() {
    // {head, picture width, height}; every alignment and command.
    int[][] sizes = {{576, 100, 200}, {384, 37, 30}, {576, 575, 5}, {384, 1, 3}, {384, 384, 4},
        {576, 250, 49}, {16, 9, 25}};
    for (int[] c : sizes) {
      int head = c[0];
      int w = c[1];
      int h = c[2];
      int[] logo = PrintJobTest.scene(w, h, w);
      for (RasterCommand command : RasterCommand.values()) {
        for (Align align : Align.values()) {
          String what = w + "×" + h + " on " + head + ", " + align + ", " + command;
          PrinterProfile padded = PrinterProfile.builder(head).command(command).build();
          PrinterProfile justified = padded.toBuilder().justify(true).build();
          PrintJob a = PrintJob.builder(logo, w, h).align(align).build(padded);
          PrintJob b = PrintJob.builder(logo, w, h).align(align).build(justified);
          assertEquals(a.raster(), b.raster(), what + ": the same dots");
          assertArrayEquals(a.preview(), b.preview(), what);
          assertEquals(a.pictureLeft(), b.pictureLeft(), what);
          EscPosDecoder da = EscPosDecoder.decode(a.escPos(), false, head);
          EscPosDecoder db = EscPosDecoder.decode(b.escPos(), false, head);
          assertPrintsThePreview(a, da);
          assertPrintsThePreview(b, db);
          int sent = (w + 7) / 8 * 8;
          if (sent < head) {
            assertEquals(List.of(2, b.escPos().length - 3 - 3), db.justificationAt, what);
            for (EscPosDecoder.Band band : db.bands) {
              assertEquals(sent, band.widthDots, what);
              assertEquals(align == Align.LEFT ? 0 : align == Align.CENTER ? 1 : 2, band.justification, what);
            }
            assertEquals(0, db.justification, "ESC a 0 after the image");
          } else {
            assertArrayEquals(a.escPos(), b.escPos(), what + ": nothing to save");
          }
        }
      }
    }
  }

  @Test
  void aCentredLogoSendsAFifthOfThePaddedBytes() {
    // A 100-dot logo centred on a 576-dot head, 200 rows, GS v 0: the slow Bluetooth case.
    int[] logo = PrintJobTest.scene(100, 200, 7);
    PrinterProfile padded = PrinterProfile.builder(PrinterProfile.DOTS_80MM).build();
    byte[] a = PrintJob.builder(logo, 100, 200).build(padded).escPos();
    byte[] b = PrintJob.builder(logo, 100, 200).build(padded.toBuilder().justify(true).build()).escPos();
    assertEquals(2 + 8 + 72 * 200 + 3, a.length); // ESC @, one band of 72-byte rows, ESC d 3
    assertEquals(2 + 3 + 8 + 13 * 200 + 3 + 3, b.length); // ESC a 1 ... ESC a 0, 13-byte rows
    assertEquals(11794, a.length - b.length, "bytes saved");
    assertArrayEquals(bytes(0x1B, 0x61, 0x01), Arrays.copyOfRange(b, 2, 5));
    assertArrayEquals(bytes(0x1B, 0x61, 0x00), Arrays.copyOfRange(b, b.length - 6, b.length - 3));
  }

  @Test
  void eachCommandsRangeIsRefusedWithTheNumberAndTheCommand() {
    // {profile, expected text}
    Object[][] refused = {
      {PrinterProfile.builder(384).bandRows(2304), "bands of 2304 rows are more than GS v 0 takes (2303"},
      {PrinterProfile.builder(384).bandRows(65535), "65535 rows are more than GS v 0"},
      {PrinterProfile.builder(1024).command(RasterCommand.ESC_STAR), "a 1024-dot head is wider than ESC * takes (1023 dots, nH ≤ 3)"},
      {PrinterProfile.builder(2401).command(RasterCommand.GS_L), "a 2401-dot head is wider than GS ( L takes (2400"},
      {PrinterProfile.builder(2000).command(RasterCommand.ESC_STAR).imageWidthLimit(1999), "2000-dot head is wider than ESC * takes (1999 dots, the profile's limit)"},
      {PrinterProfile.builder(600).command(RasterCommand.GS_L).imageWidthLimit(576), "600-dot head"},
    };
    for (Object[] c : refused) {
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
          ((PrinterProfile.Builder) c[0])::build);
      assertTrue(e.getMessage().contains((String) c[1]), e.getMessage());
    }
    PrinterProfile.Builder[] taken = {
      PrinterProfile.builder(384).bandRows(2303),
      PrinterProfile.builder(1023).command(RasterCommand.ESC_STAR).bandRows(65535),
      PrinterProfile.builder(2400).command(RasterCommand.GS_L).bandRows(65535),
      PrinterProfile.builder(2048).command(RasterCommand.ESC_STAR).imageWidthLimit(2048),
      PrinterProfile.builder(3000).command(RasterCommand.GS_L).imageWidthLimit(3000),
      PrinterProfile.builder(65535),
    };
    for (PrinterProfile.Builder b : taken) b.build();
    // A 2,400-dot GS ( L band still fits 65,535 bytes: 300-byte rows, 218 of them a band.
    Raster wide = EscPosTest.random(2400, 500, 9);
    PrinterProfile p = PrinterProfile.builder(2400).command(RasterCommand.GS_L).bandRows(65535).build();
    EscPosDecoder d = EscPosDecoder.decode(EscPos.job(wide, p), false, 2400);
    assertEquals(List.of(218, 218, 64), d.bands.stream().map(x -> x.rows).collect(java.util.stream.Collectors.toList()));
    for (EscPosDecoder.Band band : d.bands) assertTrue(band.parameterBytes <= 65535);
    EscPosTest.assertSameDots(wide, d);
  }

  @Test
  void aBandPauseFollowsEachFlushedBandButTheLast() throws IOException {
    int[] photo = PrintJobTest.scene(64, 70, 3);
    // {command, band rows, chunk, expected events}
    Object[][] table = {
      {RasterCommand.GS_V0, 32, 0, List.of("write " + (2 + 8 + 32 * 8), "flush", "band",
          "write " + (8 + 32 * 8), "flush", "band", "write " + (8 + 6 * 8 + 3), "flush")},
      {RasterCommand.GS_L, 40, 0, List.of("write " + (2 + 15 + 40 * 8 + 7), "flush", "band",
          "write " + (15 + 30 * 8 + 7 + 3), "flush")},
      {RasterCommand.ESC_STAR, 256, 0, List.of("write " + (2 + 3 + 6 + 3 * 64), "flush", "band",
          "write " + (6 + 3 * 64), "flush", "band", "write " + (6 + 3 * 64 + 2 + 3), "flush")},
      {RasterCommand.GS_V0, 64, 300, List.of("write 300", "flush", "pause", "write 222", "flush",
          "band", "write 59", "flush")},
    };
    for (Object[] c : table) {
      PrinterProfile p = PrinterProfile.builder(64).command((RasterCommand) c[0]).bandRows((int) c[1])
          .chunk((int) c[2], 5).bandPause(250).build();
      PrintJob job = PrintJob.builder(photo, 64, 70).build(p);
      Recorder out = new Recorder();
      int n = job.writeTo(out, ms -> out.events.add(ms == 250 ? "band" : "pause"));
      assertEquals(c[3], out.events, c[0] + " in bands of " + c[1]);
      assertArrayEquals(job.escPos(), out.data.toByteArray());
      assertEquals(job.escPos().length, n);
      assertPrintsThePreview(job, EscPosDecoder.decode(out.data.toByteArray(), false, 64));
    }
    // Interrupted in a band pause: the band before it written and flushed, nothing after.
    PrinterProfile p = PrinterProfile.builder(64).bandRows(32).chunk(0, 0).bandPause(250).build();
    Recorder out = new Recorder();
    InterruptedIOException e = assertThrows(InterruptedIOException.class,
        () -> PrintJob.builder(photo, 64, 70).build(p).writeTo(out, ms -> {
          throw new InterruptedException();
        }));
    assertTrue(Thread.interrupted(), "interrupt flag set again");
    assertEquals(2 + 8 + 32 * 8, e.bytesTransferred);
    assertEquals(List.of("write 266", "flush"), out.events);
    for (int bad : new int[] {-1, 60001}) {
      IllegalArgumentException b = assertThrows(IllegalArgumentException.class,
          () -> PrinterProfile.builder(64).bandPause(bad));
      assertTrue(b.getMessage().contains("band pause of " + bad + " ms"), b.getMessage());
    }
  }

  @Test
  void feedsInDotsOrMillimetresAndFeedToCutterCuts() {
    Raster r = Raster.ofBlackBits(8, 1, bytes(0x81));
    byte[] image = bytes(0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0x81);
    // {profile, the bytes after the image}
    Object[][] table = {
      {PrinterProfile.builder(8).feedDots(24), bytes(0x1B, 0x4A, 24)},
      {PrinterProfile.builder(8).feedDots(600), bytes(0x1B, 0x4A, 255, 0x1B, 0x4A, 255, 0x1B, 0x4A, 90)},
      {PrinterProfile.builder(8).feedMillimetres(2.5), bytes(0x1B, 0x4A, 20)},
      {PrinterProfile.builder(8).feedMillimetres(0.06), bytes()},
      {PrinterProfile.builder(8).feedDots(10).feedLines(2), bytes(0x1B, 0x64, 2)},
      {PrinterProfile.builder(8).feedLines(2).feedDots(10), bytes(0x1B, 0x4A, 10)},
      {PrinterProfile.builder(8).feedLines(0).cut(Cut.FEED_FULL, 5), bytes(0x1D, 0x56, 65, 5)},
      {PrinterProfile.builder(8).feedLines(0).cut(Cut.FEED_PARTIAL), bytes(0x1D, 0x56, 66, 0)},
      {PrinterProfile.builder(8).feedDots(16).cut(Cut.FEED_PARTIAL, 255), bytes(0x1B, 0x4A, 16, 0x1D, 0x56, 66, 255)},
      {PrinterProfile.builder(8).cut(Cut.FULL), bytes(0x1B, 0x64, 3, 0x1D, 0x56, 0)},
    };
    for (Object[] c : table) {
      PrinterProfile p = ((PrinterProfile.Builder) c[0]).build();
      byte[] job = EscPos.job(r, p);
      assertArrayEquals(concat(bytes(0x1B, 0x40), image, (byte[]) c[1]), job, p.toString());
      EscPosDecoder d = EscPosDecoder.decode(job, false, 8);
      assertEquals(p.feedDots(), d.feedDots, p.toString());
      assertEquals(p.feedLines(), d.feedLines, p.toString());
      assertEquals(p.cut() == Cut.NONE ? -1 : p.cut().bytes(0)[2], d.cut, p.toString());
      assertEquals(p.cut().feeds() ? p.cutFeed() : -1, d.cutFeed, p.toString());
      EscPosTest.assertSameDots(r, d);
    }
    assertArrayEquals(bytes(0x1D, 0x56, 65, 0), EscPos.cut(Cut.FEED_FULL));
    assertArrayEquals(bytes(), EscPos.feedDots(0));
    Object[][] bad = {
      {(Runnable) () -> PrinterProfile.builder(8).cut(Cut.FULL, 3), "cut feed of 3 dots with FULL"},
      {(Runnable) () -> PrinterProfile.builder(8).cut(Cut.NONE, 1), "cut feed of 1 dots with NONE"},
      {(Runnable) () -> PrinterProfile.builder(8).cut(Cut.FEED_FULL, 256), "cut feed of 256 dots"},
      {(Runnable) () -> PrinterProfile.builder(8).cut(Cut.FEED_FULL, -1), "cut feed of -1 dots"},
      {(Runnable) () -> PrinterProfile.builder(8).feedDots(-1), "feed of -1 dots"},
      {(Runnable) () -> PrinterProfile.builder(8).feedDots(65536), "feed of 65536 dots"},
      {(Runnable) () -> PrinterProfile.builder(8).feedMillimetres(-0.5), "feed of -0.5 mm"},
      {(Runnable) () -> PrinterProfile.builder(8).feedMillimetres(Double.NaN), "feed of NaN mm"},
      {(Runnable) () -> PrinterProfile.builder(8).feedMillimetres(9000), "feed of 9000.0 mm"},
      {(Runnable) () -> PrinterProfile.builder(8).imageWidthLimit(0), "limit of 0 dots"},
      {(Runnable) () -> EscPos.feedDots(70000), "feed of 70000 dots"},
    };
    for (Object[] c : bad) {
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class, ((Runnable) c[0])::run);
      assertTrue(e.getMessage().contains((String) c[1]), e.getMessage());
    }
    assertThrows(NullPointerException.class, () -> PrinterProfile.builder(8).cut(null, 0), "cut is null");
  }

  @Test
  void theRealTimeGuardComesBeforeAnyDleDc4InTheImageAndIsLiftedAfter() {
    // A raster whose rows carry DLE DC4 fn 1 (10 14 01 m t: pulse a drawer) and fn 2
    // (10 14 02 01 08: power off) among other bytes, and DLE EOT n.
    byte[] rows = new byte[8 * 40];
    new java.util.SplittableRandom(5).nextBytes(rows);
    byte[][] planted = {bytes(0x10, 0x14, 0x01, 0x00, 0x05), bytes(0x10, 0x14, 0x02, 0x01, 0x08),
        bytes(0x10, 0x04, 0x01)};
    for (int k = 0; k < planted.length; k++) System.arraycopy(planted[k], 0, rows, 60 + 90 * k, planted[k].length);
    Raster r = Raster.ofBlackBits(64, 40, rows);
    byte[] off = bytes(0x1D, 0x28, 0x44, 0x05, 0x00, 0x14, 0x01, 0x00, 0x02, 0x00);
    byte[] on = bytes(0x1D, 0x28, 0x44, 0x05, 0x00, 0x14, 0x01, 0x01, 0x02, 0x01);
    for (RasterCommand command : new RasterCommand[] {RasterCommand.GS_V0, RasterCommand.GS_L}) {
      PrinterProfile plain = PrinterProfile.builder(64).command(command).bandRows(16).build();
      byte[] unguarded = EscPos.job(r, plain);
      assertEquals(-1, indexOf(unguarded, bytes(0x1D, 0x28, 0x44), 0), "off by default");
      byte[] job = EscPos.job(r, plain.toBuilder().realTimeGuard(true).build());
      assertEquals(2, indexOf(job, off, 0), command + ": right after ESC @");
      int dc4 = indexOf(job, bytes(0x10, 0x14), 0);
      assertTrue(dc4 > 2 + off.length, command + ": DLE DC4 at " + dc4);
      int last = dc4;
      for (int at = dc4; at >= 0; at = indexOf(job, bytes(0x10, 0x14), at + 1)) last = at;
      int lifted = indexOf(job, on, 0);
      assertTrue(lifted > last, command + ": lifted at " + lifted + " after the last DLE DC4 at " + last);
      assertEquals(job.length - 3 - on.length, lifted, "before the feed");
      EscPosDecoder d = EscPosDecoder.decode(job, false, 64);
      assertEquals(2, d.realTime.size());
      assertFalse(d.realTime.get(0).fn1Enabled || d.realTime.get(0).fn2Enabled);
      assertTrue(d.realTime.get(1).fn1Enabled && d.realTime.get(1).fn2Enabled);
      for (EscPosDecoder.Band b : d.bands) {
        assertTrue(b.realTimeDc4Off, command + " band at " + b.start);
        assertTrue(d.realTime.get(0).start < b.start && b.end <= d.realTime.get(1).start);
      }
      EscPosTest.assertSameDots(r, d);
      assertArrayEquals(unguarded, concat(Arrays.copyOfRange(job, 0, 2),
          Arrays.copyOfRange(job, 2 + off.length, lifted), Arrays.copyOfRange(job, lifted + on.length, job.length)),
          "the job is the unguarded one with the two commands added");
    }
    // Justified and guarded: ESC @, guard off, ESC a 1, image, ESC a 0, guard on, feed.
    int[] logo = PrintJobTest.scene(40, 30, 2);
    PrinterProfile both = PrinterProfile.builder(384).justify(true).realTimeGuard(true).build();
    byte[] job = PrintJob.builder(logo, 40, 30).build(both).escPos();
    List<Integer> order = new ArrayList<>();
    for (byte[] part : new byte[][] {off, bytes(0x1B, 0x61, 0x01), bytes(0x1D, 0x76, 0x30),
        bytes(0x1B, 0x61, 0x00), on, bytes(0x1B, 0x64, 0x03)}) {
      order.add(indexOf(job, part, 0));
    }
    assertEquals(List.of(2, 12, 15, job.length - 16, job.length - 13, job.length - 3), order);
    EscPosDecoder d = EscPosDecoder.decode(job, false, 384);
    assertPrintsThePreview(PrintJob.builder(logo, 40, 30).build(both), d);
  }
}
