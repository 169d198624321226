package cn.tarnwick.kesta.tool;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import cn.tarnwick.kesta.print.EscPosDecoder;
import cn.tarnwick.kesta.print.StatusResponder;
import java.io.ByteArrayOutputStream;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.io.TempDir;

/** --send against printers of the test's own, listening on 127.0.0.1 only. */
@Timeout(value = 30, unit = TimeUnit.SECONDS)
class PrinterLinkTest extends ToolRun {
  static final InetAddress LOOPBACK = InetAddress.getLoopbackAddress();

  @TempDir Path dir;

  /**
   * A printer on 127.0.0.1 that takes one connection and reads it to the end, answering every
   * DLE EOT n with {@code answers[n - 1]} as it meets it (as a real-time command is), unless
   * {@code answers} is null; it closes after the last byte, or after {@code closeAfter} bytes.
   */
  static final class Printer implements AutoCloseable {
    final ServerSocket server;
    final CompletableFuture<byte[]> received;

    Printer(byte[] answers, int closeAfter) throws Exception {
      server = new ServerSocket(0, 1, LOOPBACK);
      received =
          CompletableFuture.supplyAsync(
              () -> {
                try (Socket s = server.accept();
                    InputStream in = s.getInputStream();
                    OutputStream back = s.getOutputStream()) {
                  ByteArrayOutputStream got = new ByteArrayOutputStream();
                  StatusResponder printer = new StatusResponder(answers);
                  int b;
                  while (got.size() < closeAfter && (b = in.read()) >= 0) {
                    got.write(b);
                    int answer = printer.receive(b);
                    if (answer >= 0) {
                      back.write(answer);
                      back.flush();
                    }
                  }
                  return got.toByteArray();
                } catch (Exception e) {
                  throw new RuntimeException(e);
                }
              });
    }

    String target() {
      return "127.0.0.1:" + server.getLocalPort();
    }

    @Override
    public void close() throws java.io.IOException {
      server.close();
    }
  }

  @Test
  void aPrinterThatReadsGetsTheWholeStreamAndIsReportedAsHandedOver() throws Exception {
    try (Printer printer = new Printer(null, Integer.MAX_VALUE)) {
      assertEquals(
          DotPrint.OK,
          run("--out", dir.toString(), "--escpos", "--no-status", "--send", printer.target()),
          stderr);
      byte[] bytes = printer.received.get(10, TimeUnit.SECONDS);
      assertArrayEquals(Files.readAllBytes(dir.resolve("builtin.escpos")), bytes);
      // ESC @, then GS v 0 with 48 bytes a row and 256 rows in the first band.
      assertArrayEquals(
          EscPosDecoder.bytes(0x1B, 0x40, 0x1D, 0x76, 0x30, 0x00, 48, 0, 0, 1),
          Arrays.copyOf(bytes, 10));
      assertTrue(
          stdout.contains("handed over " + bytes.length + " bytes to " + printer.target()
              + " (the printer closed the connection after reading them)"), stdout);
    }
  }

  @Test
  void aPrinterThatReadsButAnswersNoStatusIsHandedOverWithItsStateUnknown() throws Exception {
    try (Printer printer = new Printer(null, Integer.MAX_VALUE)) {
      assertEquals(
          DotPrint.OK,
          run("--out", dir.toString(), "--escpos", "--send", printer.target(), "--timeout", "2"),
          stderr);
      byte[] job = Files.readAllBytes(dir.resolve("builtin.escpos"));
      byte[] bytes = printer.received.get(10, TimeUnit.SECONDS);
      // The job, then the four status queries.
      assertArrayEquals(job, Arrays.copyOf(bytes, job.length));
      assertArrayEquals(
          cn.tarnwick.kesta.print.PrinterStatus.queries(), Arrays.copyOfRange(bytes, job.length, bytes.length));
      assertTrue(stdout.contains("handed over " + job.length + " bytes"), stdout);
      assertTrue(stdout.contains("it answered no status query, so whether it prints is not known"),
          stdout);
    }
  }

  @Test
  void statusAnswersAreDecodedAndOnlyAnOnlinePrinterIsSuccess() throws Exception {
    Object[][] cases = {
      // n = 1 printer, 2 offline cause, 3 error cause, 4 paper sensor; then exit, then message
      {new int[] {0x16, 0x12, 0x12, 0x12}, DotPrint.OK, "the printer reports: online"},
      {new int[] {0x12, 0x12, 0x12, 0x1E}, DotPrint.OK, "reports: online, paper near its end"},
      {new int[] {0x1A, 0x32, 0x12, 0x72}, DotPrint.NOT_SENT, "reports: paper out;"},
      {new int[] {0x1A, 0x16, 0x12, 0x12}, DotPrint.NOT_SENT, "reports: cover open;"},
      {new int[] {0x1A, 0x52, 0x32, 0x12}, DotPrint.NOT_SENT, "reports: unrecoverable error;"},
      {new int[] {0x1A, 0x52, 0x1A, 0x12}, DotPrint.NOT_SENT, "reports: cutter error;"},
      {new int[] {0x1A, 0x52, 0x52, 0x12}, DotPrint.NOT_SENT, "reports: auto-recoverable error;"},
      {new int[] {0x1A, 0x52, 0x12, 0x12}, DotPrint.NOT_SENT, "reports: error;"},
      {new int[] {0x1A, 0x12, 0x12, 0x12}, DotPrint.NOT_SENT, "reports: offline;"},
      {new int[] {0x00, 0xFF, 0x41, 0x42}, DotPrint.OK, "not ESC/POS status: 00 FF 41 42"},
    };
    for (Object[] c : cases) {
      int[] a = (int[]) c[0];
      byte[] answers = EscPosDecoder.bytes(a);
      try (Printer printer = new Printer(answers, Integer.MAX_VALUE)) {
        int status = run("--out", dir.toString(), "--send", printer.target(), "--timeout", "5");
        String all = stdout + stderr;
        assertEquals(c[1], status, all);
        assertTrue(all.contains((String) c[2]), all);
        assertTrue(stdout.contains("handed over "), stdout);
        // The answers end the wait; nothing runs into the time limit.
        assertTrue(millis < 4000, "took " + millis + " ms");
      }
    }
  }

  @Test
  void aStatusQueryInThePicturesOwnBytesDoesNotShiftTheAnswers() throws Exception {
    // One row of 24 dots, black at 3, 13 and 22: the raster row is 10 04 02, DLE EOT 2, which a
    // printer answers as it meets it, ahead of the answers to the four queries after the job.
    java.awt.image.BufferedImage row =
        new java.awt.image.BufferedImage(24, 1, java.awt.image.BufferedImage.TYPE_INT_RGB);
    for (int x = 0; x < 24; x++) row.setRGB(x, 0, x == 3 || x == 13 || x == 22 ? 0 : 0xFFFFFF);
    Path file = dir.resolve("dle.png");
    javax.imageio.ImageIO.write(row, "png", file.toFile());
    try (Printer printer = new Printer(EscPosDecoder.bytes(0x16, 0x12, 0x12, 0x12),
        Integer.MAX_VALUE)) {
      assertEquals(DotPrint.OK, run("--out", dir.toString(), "--send", printer.target(),
          file.toString()), stdout + stderr);
      byte[] bytes = printer.received.get(10, TimeUnit.SECONDS);
      assertArrayEquals(EscPosDecoder.bytes(0x10, 0x04, 0x02), Arrays.copyOfRange(bytes, 10, 13));
      assertTrue(stdout.contains("the printer reports: online"), stdout);
    }
  }

  @Test
  void aPrinterThatClosesInTheMiddleOfTheJobIsNotSuccess() throws Exception {
    Path tall = dir.resolve("tall.png");
    java.awt.image.BufferedImage image =
        new java.awt.image.BufferedImage(384, 6000, java.awt.image.BufferedImage.TYPE_INT_RGB);
    java.util.SplittableRandom random = new java.util.SplittableRandom(7);
    for (int y = 0; y < 6000; y++) {
      for (int x = 0; x < 384; x++) image.setRGB(x, y, random.nextInt(1 << 24));
    }
    javax.imageio.ImageIO.write(image, "png", tall.toFile());
    try (Printer printer = new Printer(null, 5000)) {
      int status =
          run("--out", dir.toString(), "--send", printer.target(),
              "--timeout", "2", tall.toString());
      assertEquals(DotPrint.NOT_SENT, status, stdout + stderr);
      assertEquals(5000, printer.received.get(10, TimeUnit.SECONDS).length);
      assertTrue(stderr.contains("printer at " + printer.target() + " closed the connection"),
          stderr);
      assertTrue(!stdout.contains("handed over"), stdout);
    }
  }

  static int portWithNoListener() throws Exception {
    try (ServerSocket s = new ServerSocket(0, 1, LOOPBACK)) {
      return s.getLocalPort();
    }
  }

  @Test
  void aRefusedConnectionEndsAtOnceWithExitStatus4() throws Exception {
    int port = portWithNoListener();
    assertEquals(
        DotPrint.NOT_SENT,
        run("--out", dir.toString(), "--send", "127.0.0.1:" + port, "--timeout", "3"));
    assertTrue(
        stderr.contains("cannot send to 127.0.0.1:" + port + ": connection refused"), stderr);
    assertTrue(millis < 3000, "took " + millis + " ms");
  }

  /** Accepts (the kernel does, from the backlog) but never reads. */
  static ServerSocket silentPrinter() throws Exception {
    ServerSocket silent = new ServerSocket();
    silent.setReceiveBufferSize(4096);
    silent.bind(new InetSocketAddress(LOOPBACK, 0), 1);
    return silent;
  }

  @Test
  void aPrinterThatNeverReadsASmallJobIsReportedWithinTheTimeout() throws Exception {
    // The whole job fits into the socket buffers, so every write returns: only the missing
    // answer and the missing close tell that the printer has not read it.
    for (String[] mode : new String[][] {{}, {"--no-status"}}) {
      try (ServerSocket silent = silentPrinter()) {
        List<String> args = new ArrayList<>(List.of("--out", dir.toString(), "--send",
            "127.0.0.1:" + silent.getLocalPort(), "--timeout", "1"));
        args.addAll(List.of(mode));
        assertEquals(DotPrint.NOT_SENT, run(args.toArray(new String[0])), stdout);
        assertTrue(stderr.contains(mode.length == 0
            ? "neither answered a status query nor closed the connection within 1.0 s"
            : "did not close the connection within 1.0 s"), stderr);
        assertTrue(stderr.contains("whether it prints is not known"), stderr);
        assertTrue(!stdout.contains("handed over"), stdout);
        assertTrue(millis >= 1000 && millis < 4000, "took " + millis + " ms");
      }
    }
  }

  @Test
  void aPrinterThatStopsReadingABigJobEndsWithinTheTimeout() throws Exception {
    // Once the socket buffers are full, no more data moves.
    try (ServerSocket silent = silentPrinter()) {
      byte[] data = new byte[16 << 20];
      long start = System.nanoTime();
      PrinterLink.SendException e =
          assertThrows(
              PrinterLink.SendException.class,
              () -> PrinterLink.send("127.0.0.1", silent.getLocalPort(), data, 1000, 0, 0, true));
      long took = (System.nanoTime() - start) / 1_000_000;
      assertTrue(
          e.getMessage().startsWith("printer at 127.0.0.1:" + silent.getLocalPort()
              + " stopped taking data: "), e.getMessage());
      assertTrue(e.getMessage().endsWith("of " + data.length + " bytes sent, nothing more for 1.0 s"),
          e.getMessage());
      assertTrue(took >= 1000 && took < 4000, "took " + took + " ms");
    }
  }

  @Test
  void chunksArriveWholeWithThePausesBetweenThem() throws Exception {
    byte[] data = new byte[10_000];
    new java.util.SplittableRandom(3).nextBytes(data);
    try (Printer printer = new Printer(null, Integer.MAX_VALUE)) {
      long start = System.nanoTime();
      PrinterLink.Outcome outcome =
          PrinterLink.send("127.0.0.1", printer.server.getLocalPort(), data, 5000, 4096, 200,
              false);
      long took = (System.nanoTime() - start) / 1_000_000;
      assertArrayEquals(data, printer.received.get(10, TimeUnit.SECONDS));
      assertEquals(10_000, outcome.bytes);
      assertTrue(outcome.closedByPrinter);
      // Three chunks, two pauses.
      assertTrue(took >= 400, "took " + took + " ms");
    }
  }

  @Test
  void aListenerWhoseBacklogIsFullTimesOutTheConnection() throws Exception {
    // With its accept queue full, Linux drops further connection requests: the connection
    // itself gets no answer, as at an address where no printer is.
    try (ServerSocket full = new ServerSocket(0, 1, LOOPBACK)) {
      List<Socket> fillers = new ArrayList<>();
      boolean saturated = false;
      try {
        for (int i = 0; i < 16 && !saturated; i++) {
          Socket s = new Socket();
          fillers.add(s);
          try {
            s.connect(new InetSocketAddress(LOOPBACK, full.getLocalPort()), 300);
          } catch (SocketTimeoutException timedOut) {
            saturated = true;
          }
        }
        Assumptions.assumeTrue(saturated, "this kernel answers beyond the backlog");
        long start = System.nanoTime();
        PrinterLink.SendException e =
            assertThrows(
                PrinterLink.SendException.class,
                () -> PrinterLink.send("127.0.0.1", full.getLocalPort(), new byte[10], 1000, 0, 0,
                    true));
        long took = (System.nanoTime() - start) / 1_000_000;
        assertEquals(
            "cannot send to 127.0.0.1:" + full.getLocalPort() + ": no answer within 1.0 s"
                + " (is the printer on, and is this its address?)",
            e.getMessage());
        assertTrue(took >= 1000 && took < 4000, "took " + took + " ms");
      } finally {
        for (Socket s : fillers) s.close();
      }
    }
  }
}
