package cn.tarnwick.kesta.tool;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.InputStream;
import java.io.PrintStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.io.TempDir;

/** --send against sockets of the test's own, on 127.0.0.1 only. */
@Timeout(value = 30, unit = TimeUnit.SECONDS)
class PrinterLinkTest {
  static final InetAddress LOOPBACK = InetAddress.getLoopbackAddress();

  @TempDir Path dir;

  @Test
  void theEscposStreamArrivesWholeAtThePrinterPort() throws Exception {
    try (ServerSocket printer = new ServerSocket(0, 1, LOOPBACK)) {
      CompletableFuture<byte[]> received =
          CompletableFuture.supplyAsync(
              () -> {
                try (Socket s = printer.accept();
                    InputStream in = s.getInputStream()) {
                  return in.readAllBytes();
                } catch (Exception e) {
                  throw new RuntimeException(e);
                }
              });
      ByteArrayOutputStream out = new ByteArrayOutputStream();
      int status =
          DotPrint.run(
              new String[] {
                "--out", dir.toString(), "--escpos", "--send", "127.0.0.1:" + printer.getLocalPort()
              },
              new PrintStream(out, true, StandardCharsets.UTF_8),
              new PrintStream(new ByteArrayOutputStream(), true, StandardCharsets.UTF_8));
      assertEquals(DotPrint.OK, status);
      byte[] bytes = received.get(10, TimeUnit.SECONDS);
      assertArrayEquals(Files.readAllBytes(dir.resolve("builtin.escpos")), bytes);
      // ESC @, then GS v 0 with 48 bytes a row and 256 rows in the first band.
      assertArrayEquals(
          PrintRasterTest.bytes(0x1B, 0x40, 0x1D, 0x76, 0x30, 0x00, 48, 0, 0, 1),
          java.util.Arrays.copyOf(bytes, 10));
      assertTrue(
          out.toString(StandardCharsets.UTF_8).contains("sent " + bytes.length + " bytes"),
          out.toString(StandardCharsets.UTF_8));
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
    ByteArrayOutputStream err = new ByteArrayOutputStream();
    long start = System.nanoTime();
    int status =
        DotPrint.run(
            new String[] {"--out", dir.toString(), "--send", "127.0.0.1:" + port, "--timeout", "3"},
            new PrintStream(new ByteArrayOutputStream(), true, StandardCharsets.UTF_8),
            new PrintStream(err, true, StandardCharsets.UTF_8));
    long millis = (System.nanoTime() - start) / 1_000_000;
    assertEquals(DotPrint.NOT_SENT, status);
    String message = err.toString(StandardCharsets.UTF_8);
    assertTrue(
        message.contains("cannot send to 127.0.0.1:" + port + ": connection refused"), message);
    assertTrue(millis < 3000, "took " + millis + " ms");
  }

  @Test
  void aPrinterThatStopsReadingEndsWithinTheTimeout() throws Exception {
    // Accepts (the kernel does, from the backlog) but never reads: once the socket buffers are
    // full, no more data moves.
    try (ServerSocket silent = new ServerSocket()) {
      silent.setReceiveBufferSize(4096);
      silent.bind(new InetSocketAddress(LOOPBACK, 0), 1);
      byte[] data = new byte[16 << 20];
      long start = System.nanoTime();
      PrinterLink.SendException e =
          assertThrows(
              PrinterLink.SendException.class,
              () -> PrinterLink.send("127.0.0.1", silent.getLocalPort(), data, 1000));
      long millis = (System.nanoTime() - start) / 1_000_000;
      assertTrue(
          e.getMessage().startsWith("printer at 127.0.0.1:" + silent.getLocalPort()
              + " stopped taking data: "), e.getMessage());
      assertTrue(e.getMessage().endsWith("of " + data.length + " bytes sent, nothing more for 1.0 s"),
          e.getMessage());
      assertTrue(millis >= 1000 && millis < 4000, "took " + millis + " ms");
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
                () -> PrinterLink.send("127.0.0.1", full.getLocalPort(), new byte[10], 1000));
        long millis = (System.nanoTime() - start) / 1_000_000;
        assertEquals(
            "cannot send to 127.0.0.1:" + full.getLocalPort() + ": no answer within 1.0 s"
                + " (is the printer on, and is this its address?)",
            e.getMessage());
        assertTrue(millis >= 1000 && millis < 4000, "took " + millis + " ms");
      } finally {
        for (Socket s : fillers) s.close();
      }
    }
  }
}
