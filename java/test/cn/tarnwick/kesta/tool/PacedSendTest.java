package cn.tarnwick.kesta.tool;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import cn.tarnwick.kesta.print.EscPosDecoder;
import cn.tarnwick.kesta.print.PrinterModel;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.SocketTimeoutException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.io.TempDir;

/** The tool's feeds, pacing and job summary, against a printer model on 127.0.0.1. */
@Timeout(value = 60, unit = TimeUnit.SECONDS)
class PacedSendTest extends ToolRun {
  @TempDir Path dir;

  @Test
  void badValuesAreRefusedByNameAndNothingIsSent() throws Exception {
    String[][] cases = {
      {"--printer-buffer", "0"}, {"--printer-buffer is 1 to 1073741824 bytes, not 0"},
      {"--printer-buffer", "-4096"}, {"--printer-buffer is 1 to 1073741824 bytes, not -4096"},
      {"--printer-buffer", "4k"}, {"--printer-buffer takes a whole number, not '4k'"},
      {"--printer-speed", "0"}, {"--printer-speed is 1 to 1000 mm/s, not 0"},
      {"--printer-speed", "1001"}, {"--printer-speed is 1 to 1000 mm/s, not 1001"},
      {"--link-rate", "0"}, {"--link-rate is 1 to 1073741824 bytes/s, not 0"},
      {"--link-rate", "fast"}, {"--link-rate takes a whole number, not 'fast'"},
      {"--feed-unit", "0"}, {"--feed-unit is 1 to 8 ESC J units a dot row, not 0"},
      {"--feed-unit", "9"}, {"--feed-unit is 1 to 8 ESC J units a dot row, not 9"},
      {"--printer-buffer", "4096"}, {"--printer-buffer 4096 needs --printer-speed"},
      {"--feed-check", "a.png"}, {"--feed-check prints its own page; drop 'a.png'"},
      // Valid values, but a buffer that cannot hold one row of the job.
      {"--paper", "80", "--printer-buffer", "50", "--printer-speed", "60"},
      {"--printer-buffer 50 holds less than one printed row of this job (82 bytes in --format"
          + " gs-v-0); nothing was sent"},
    };
    try (ServerSocket printer = new ServerSocket(0, 1, InetAddress.getLoopbackAddress())) {
      printer.setSoTimeout(200);
      String target = "127.0.0.1:" + printer.getLocalPort();
      for (int i = 0; i < cases.length; i += 2) {
        String[] args = new String[cases[i].length + 4];
        System.arraycopy(cases[i], 0, args, 0, cases[i].length);
        System.arraycopy(new String[] {"--out", dir.toString(), "--send", target}, 0, args,
            cases[i].length, 4);
        assertEquals(DotPrint.USAGE, run(args), String.join(" ", cases[i]));
        assertTrue(stderr.contains(cases[i + 1][0]), stderr);
        try {
          printer.accept().close();
          throw new AssertionError(String.join(" ", cases[i]) + ": a connection came");
        } catch (SocketTimeoutException expected) {
          // Nothing was sent.
        }
      }
    }
  }

  /** The number after {@code before} in the summary. */
  static double figure(String summary, String before) {
    int at = summary.indexOf(before);
    assertTrue(at >= 0, before + " in " + summary);
    String rest = summary.substring(at + before.length()).trim();
    return Double.parseDouble(rest.split("[ ,;(]")[0]);
  }

  @Test
  void theSummaryTellsTheBytesTheFeedsSaveAndTheTimesAtTheRatesGiven() throws Exception {
    String[] rates = {"--printer-buffer", "4096", "--printer-speed", "60", "--link-rate", "11520"};
    assertEquals(DotPrint.OK, run(concat(new String[] {"--feed-check", "--paper", "80",
        "--escpos", "--name", "plain", "--out", dir.toString()}, rates)), stderr);
    byte[] plain = Files.readAllBytes(dir.resolve("plain.escpos"));
    assertEquals(DotPrint.OK, run(concat(new String[] {"--feed-check", "--paper", "80",
        "--feed-blank", "--escpos", "--name", "fed", "--out", dir.toString()}, rates)), stderr);
    byte[] fed = Files.readAllBytes(dir.resolve("fed.escpos"));
    String summary = stdout.lines().filter(l -> l.startsWith("job: ")).findFirst().orElseThrow();
    assertEquals(fed.length, figure(summary, "job:"), summary);
    assertEquals(plain.length - fed.length, figure(summary, "bytes,"), summary);
    // 400 rows in 2 commands; bands of 256 rows: 16 + 432 rows in 3 bands, not 848 in 4.
    assertEquals(400 * 72 + 8 - 2 * 3, plain.length - fed.length);
    // 848 rows of paper; 8 rows a mm.
    assertEquals(848, figure(summary, "saved by feeds (" + String.format(Locale.ROOT, "%.1f",
        100.0 * (plain.length - fed.length) / plain.length) + " %),"), summary);
    assertEquals(Math.round(100.0 * fed.length / 11520) / 100.0, figure(summary, "the link needs"),
        summary);
    assertEquals(Math.round(100.0 * 848 / 480) / 100.0, figure(summary, "the head needs"), summary);
    // The page: marks at rows 0, 416 and 832; the first gap fed, the second printed.
    EscPosDecoder d = EscPosDecoder.decodeFeedingRows(fed, false, 576, 1);
    EscPosDecoder p = EscPosDecoder.decodeFeedingRows(plain, false, 576, 1);
    assertEquals(p.rows.size(), d.rows.size());
    for (int y = 0; y < p.rows.size(); y++) assertArrayEquals(p.rows.get(y), d.rows.get(y), "row " + y);
    for (int mark : new int[] {0, 416, 832}) {
      assertTrue(d.rows.get(mark)[0] && d.rows.get(mark + 15)[287] && !d.rows.get(mark)[288]);
      if (mark > 0) assertTrue(!d.rows.get(mark - 1)[0], "row " + (mark - 1));
    }
    assertEquals(848 - 400, d.bands.stream().mapToInt(b -> b.rows).sum(), "raster rows sent");
    assertEquals(400, d.feedDots, "fed");
  }

  @Test
  void aPacedSendLosesNothingOnASmallBuffer() throws Exception {
    String[] job = {"--feed-check", "--paper", "80", "--feed-blank", "--escpos", "--no-status",
        "--out", dir.toString()};
    try (PrinterModel printer = new PrinterModel(4096, 60, 1)) {
      assertEquals(DotPrint.OK, run(concat(job, new String[] {"--send", "127.0.0.1:"
          + printer.port(), "--printer-buffer", "4096", "--printer-speed", "60"})), stderr);
      PrinterModel.Result got = printer.await(30_000);
      assertEquals(0, got.dropped);
      assertArrayEquals(Files.readAllBytes(dir.resolve("feed-check.escpos")), got.kept);
    }
    // The same without pacing, all at once: the buffer overflows.
    try (PrinterModel printer = new PrinterModel(4096, 60, 1)) {
      assertEquals(DotPrint.OK,
          run(concat(job, new String[] {"--send", "127.0.0.1:" + printer.port()})), stderr);
      assertTrue(printer.await(30_000).dropped > 0);
    }
  }

  static String[] concat(String[] a, String[] b) {
    String[] c = new String[a.length + b.length];
    System.arraycopy(a, 0, c, 0, a.length);
    System.arraycopy(b, 0, c, a.length, b.length);
    return c;
  }
}
