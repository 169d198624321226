package cn.tarnwick.kesta.print;

import static cn.tarnwick.kesta.print.EscPosDecoder.bytes;
import static cn.tarnwick.kesta.print.EscPosDecoder.concat;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.SplittableRandom;
import org.junit.jupiter.api.Test;

/** White runs sent as paper feeds: the same dots on the same length of paper, fewer bytes. */
class FeedBlankTest {
  /** Rows of random dots with white runs of random lengths (0 to 40) between, at top and bottom. */
  static Raster withWhiteRuns(int width, int height, long seed) {
    SplittableRandom r = new SplittableRandom(seed);
    int rowBytes = (width + 7) / 8;
    byte[] bits = new byte[rowBytes * height];
    int y = r.nextInt(3) == 0 ? 0 : r.nextInt(20); // a white top, often
    while (y < height) {
      int ink = 1 + r.nextInt(30);
      for (int end = Math.min(height, y + ink); y < end; y++) {
        // A single dot somewhere is enough to make a row not white.
        int dot = r.nextInt(width);
        bits[y * rowBytes + dot / 8] |= (byte) (0x80 >>> (dot % 8));
        for (int k = 0; k < r.nextInt(4); k++) {
          int x = r.nextInt(width);
          bits[y * rowBytes + x / 8] |= (byte) (0x80 >>> (x % 8));
        }
      }
      y += r.nextInt(41);
    }
    return Raster.ofBlackBits(width, height, bits);
  }

  /** Rows in white runs of {@code least} or more, counted here from the dots. */
  static int whiteRowsInRuns(Raster r, int least) {
    int fed = 0;
    for (int y = 0; y < r.height(); ) {
      int run = 0;
      while (y + run < r.height() && blank(r, y + run)) run++;
      if (run >= least) fed += run;
      y += Math.max(1, run);
    }
    return fed;
  }

  static boolean blank(Raster r, int y) {
    for (int x = 0; x < r.width(); x++) if (r.isBlack(x, y)) return false;
    return true;
  }

  /** Whole white 24-row stripes (the last one may be short). */
  static int whiteStripes(Raster r) {
    int n = 0;
    for (int top = 0; top < r.height(); top += 24) {
      boolean white = true;
      for (int y = top; y < Math.min(r.height(), top + 24); y++) white &= blank(r, y);
      if (white) n++;
    }
    return n;
  }

  static void assertSameRows(List<boolean[]> expected, List<boolean[]> got, String what) {
    assertEquals(expected.size(), got.size(), what + ": rows of paper");
    for (int y = 0; y < expected.size(); y++) assertArrayEquals(expected.get(y), got.get(y), what + ": row " + y);
  }

  @Test
  void whiteRunsAreFedAndTheDotsAndThePaperAreTheSame() {
    Object[][] commands = {
      {RasterCommand.GS_V0, 256}, {RasterCommand.GS_V0, 5}, {RasterCommand.GS_L, 256},
      {RasterCommand.GS_L, 3}, {RasterCommand.ESC_STAR, 256},
    };
    int[][] sizes = {{384, 300}, {576, 670}, {100, 97}, {8, 1}, {384, 0}};
    long seed = 1;
    for (Object[] c : commands) {
      RasterCommand command = (RasterCommand) c[0];
      int band = (Integer) c[1];
      for (int[] size : sizes) {
        for (int units : new int[] {1, 2}) {
          for (int feedDots : new int[] {0, 300}) {
            Raster raster = withWhiteRuns(size[0], size[1], seed++);
            PrinterProfile.Builder b = PrinterProfile.builder(Math.max(size[0], 8)).command(command)
                .bandRows(band).feedUnitsPerRow(units);
            if (feedDots > 0) b.feedDots(feedDots);
            PrinterProfile plain = b.build();
            PrinterProfile fed = b.feedBlank(true).build();
            String what = command + " band " + band + " " + size[0] + "x" + size[1] + " units "
                + units + " feed " + feedDots;
            byte[] plainJob = EscPos.job(raster, plain);
            byte[] fedJob = EscPos.job(raster, fed);
            EscPosDecoder p = EscPosDecoder.decodeFeedingRows(plainJob, false, raster.width(), units);
            EscPosDecoder f = EscPosDecoder.decodeFeedingRows(fedJob, false, raster.width(), units);
            // Row for row the same paper: the dots where they were, the white where it was.
            assertSameRows(p.rows, f.rows, what);
            for (int y = 0; y < raster.height(); y++) {
              for (int x = 0; x < raster.width(); x++) {
                assertEquals(raster.isBlack(x, y), f.rows.get(y)[x], what + " dot " + x + "," + y);
              }
            }
            int imageRows = 0;
            for (EscPosDecoder.Band bd : f.bands) {
              imageRows += bd.rows;
              if (command != RasterCommand.ESC_STAR) assertTrue(bd.rows <= band, what + ": band of " + bd.rows);
            }
            if (command == RasterCommand.ESC_STAR) {
              int stripes = (raster.height() + 23) / 24;
              assertEquals(24 * (stripes - whiteStripes(raster)), imageRows, what + ": stripes sent");
            } else {
              assertEquals(raster.height() - whiteRowsInRuns(raster, PrinterProfile.MIN_FEED_ROWS),
                  imageRows, what + ": image rows sent");
            }
            if (imageRows < p.bands.stream().mapToInt(bd -> bd.rows).sum()) {
              assertTrue(fedJob.length < plainJob.length, what + ": " + fedJob.length + " bytes");
            } else {
              assertArrayEquals(plainJob, fedJob, what + ": nothing to feed, nothing changed");
            }
          }
        }
      }
    }
  }

  @Test
  void runsShorterThanAMillimetreArePrinted() {
    // Ink rows 0-1, then a white run of 7 rows, ink, then a run of 8.
    int rowBytes = 1;
    byte[] bits = new byte[20 * rowBytes];
    for (int y : new int[] {0, 1, 9, 10, 19}) bits[y] = (byte) 0x80;
    Raster r = Raster.ofBlackBits(8, 20, bits);
    PrinterProfile p = PrinterProfile.builder(8).feedLines(0).feedBlank(true).build();
    byte[] job = EscPos.job(r, p);
    byte[] expected = concat(bytes(0x1B, 0x40),
        bytes(0x1D, 0x76, 0x30, 0x00, 1, 0, 11, 0), java.util.Arrays.copyOfRange(bits, 0, 11),
        bytes(0x1B, 0x4A, 8),
        bytes(0x1D, 0x76, 0x30, 0x00, 1, 0, 1, 0, 0x80));
    assertArrayEquals(expected, job);
  }

  @Test
  void longRunsAreCutIntoWholeRowsOfAtMost255Units() {
    // An all-white 300-row picture: nothing but feeds. At 2 units a row a command carries 254.
    Raster white = Raster.ofBlackBits(384, 300, new byte[48 * 300]);
    Object[][] cases = {
      {1, bytes(0x1B, 0x40, 0x1B, 0x4A, 255, 0x1B, 0x4A, 45, 0x1B, 0x64, 3)},
      {2, bytes(0x1B, 0x40, 0x1B, 0x4A, 254, 0x1B, 0x4A, 254, 0x1B, 0x4A, 92, 0x1B, 0x64, 3)},
    };
    for (Object[] c : cases) {
      PrinterProfile p = PrinterProfile.builder(384).feedBlank(true).feedUnitsPerRow((Integer) c[0]).build();
      assertArrayEquals((byte[]) c[1], EscPos.job(white, p), c[0] + " units a row");
    }
    // The feed after the job counts in the same units.
    PrinterProfile p = PrinterProfile.builder(384).feedDots(200).feedUnitsPerRow(2).build();
    assertArrayEquals(bytes(0x1B, 0x40, 0x1B, 0x4A, 254, 0x1B, 0x4A, 146),
        EscPos.job(Raster.ofBlackBits(384, 0, new byte[0]), p));
  }

  @Test
  void aJobWithFeedsHasTheSamePreviewAndPrintsIt() {
    PrinterProfile plain = PrinterProfile.builder(PrinterProfile.DOTS_80MM).build();
    PrinterProfile fed = plain.toBuilder().feedBlank(true).build();
    for (int[] picture : new int[][] {Tickets.receipt(), Tickets.label()}) {
      PrintJob a = Tickets.job(picture, plain);
      PrintJob b = Tickets.job(picture, fed);
      assertArrayEquals(a.preview(), b.preview());
      assertEquals(a.escPos().length - b.escPos().length, b.bytesSavedByFeeds());
      assertEquals(0, a.bytesSavedByFeeds());
      assertEquals(a.paperRows(), b.paperRows());
      EscPosDecoder d = EscPosDecoder.decodeFeedingRows(b.escPos(), false, b.width(), 1);
      int[] preview = b.preview();
      assertEquals(b.height(), d.rows.size());
      for (int y = 0; y < b.height(); y++) {
        for (int x = 0; x < b.width(); x++) {
          assertEquals(preview[y * b.width() + x] == 0xFF000000, d.rows.get(y)[x], "dot " + x + "," + y);
        }
      }
    }
    // The receipt's paper between blocks is most of what feeds save.
    PrintJob receipt = Tickets.job(Tickets.receipt(), fed);
    assertTrue(receipt.bytesSavedByFeeds() > receipt.escPos().length / 4,
        receipt.bytesSavedByFeeds() + " of " + receipt.escPos().length);
  }
}
