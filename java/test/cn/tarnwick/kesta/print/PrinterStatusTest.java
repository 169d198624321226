package cn.tarnwick.kesta.print;

import static cn.tarnwick.kesta.print.EscPosDecoder.bytes;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/** The status query on in-memory printers and on a listener of the test's own on 127.0.0.1. */
@Timeout(value = 30, unit = TimeUnit.SECONDS)
class PrinterStatusTest {
  /**
   * Bytes from the printer: what a link has received so far, and no more. A read blocks until
   * bytes come or the link ends; at the end it returns -1 while {@code available()} says 0, as
   * a pipe's and a socket's streams do.
   */
  static final class Incoming extends InputStream {
    private final ArrayDeque<Byte> bytes = new ArrayDeque<>();
    private boolean ended;
    long endedAt; // System.nanoTime() of the end

    synchronized void add(int... values) {
      for (int v : values) bytes.add((byte) v);
      notifyAll();
    }

    synchronized void end() {
      ended = true;
      endedAt = System.nanoTime();
      notifyAll();
    }

    @Override
    public synchronized int available() {
      return bytes.size();
    }

    @Override
    public int read() throws IOException {
      byte[] one = new byte[1];
      return read(one, 0, 1) < 0 ? -1 : one[0] & 0xFF;
    }

    @Override
    public synchronized int read(byte[] b, int off, int len) throws IOException {
      while (bytes.isEmpty()) {
        if (ended) return -1;
        try {
          wait();
        } catch (InterruptedException e) {
          throw new InterruptedIOException();
        }
      }
      int n = 0;
      while (n < len && !bytes.isEmpty()) b[off + n++] = bytes.poll();
      return n;
    }
  }

  /**
   * A printer that answers each DLE EOT n it receives with {@code answers[n − 1]} (none if
   * {@code answers} is null), one byte every {@code spacingMillis} from a thread of its own,
   * as a slow link delivers them; {@code before} goes out first, as answers to queries in
   * image data that are still on their way.
   */
  static class Printer extends OutputStream {
    final Incoming in = new Incoming();
    final ByteArrayOutputStream received = new ByteArrayOutputStream();
    private final StatusResponder answers;
    private final int[] before;
    private final int spacingMillis;
    private final List<Integer> queued = new ArrayList<>();

    Printer(int[] answers, int[] before, int spacingMillis) {
      this.answers = new StatusResponder(answers);
      this.before = before;
      this.spacingMillis = spacingMillis;
    }

    Printer(int... answers) {
      this(answers, new int[0], 0);
    }

    @Override
    public void write(int b) {
      b &= 0xFF;
      received.write(b);
      int answer = answers.receive(b);
      if (answer >= 0) queued.add(answer);
    }

    @Override
    public void flush() {
      List<Integer> out = new ArrayList<>();
      if (!queued.isEmpty()) for (int v : before) out.add(v);
      out.addAll(queued);
      queued.clear();
      if (spacingMillis == 0) {
        for (int v : out) in.add(v);
        return;
      }
      Thread sender =
          new Thread(
              () -> {
                try {
                  for (int v : out) {
                    Thread.sleep(spacingMillis);
                    in.add(v);
                  }
                } catch (InterruptedException e) {
                  Thread.currentThread().interrupt();
                }
              });
      sender.setDaemon(true);
      sender.start();
    }
  }

  static String hex(byte[] b) {
    StringBuilder s = new StringBuilder();
    for (byte v : b) s.append(s.length() == 0 ? "" : " ").append(String.format("%02X", v & 0xFF));
    return s.toString();
  }

  static String flags(PrinterStatus s) {
    List<String> on = new ArrayList<>();
    if (s.online()) on.add("online");
    if (s.offline()) on.add("offline");
    if (s.coverOpen()) on.add("coverOpen");
    if (s.paperNearEnd()) on.add("paperNearEnd");
    if (s.paperOut()) on.add("paperOut");
    if (s.cutterError()) on.add("cutterError");
    if (s.unrecoverableError()) on.add("unrecoverableError");
    if (s.autoRecoverableError()) on.add("autoRecoverableError");
    if (s.error()) on.add("error");
    if (s.canPrint()) on.add("canPrint");
    return String.join(" ", on);
  }

  @Test
  void everyDocumentedBitIsDecoded() throws IOException {
    // The answers to n = 1 printer, 2 offline cause, 3 error cause, 4 paper sensor; the flags
    // that are set; what a user is told.
    Object[][] cases = {
      {new int[] {0x12, 0x12, 0x12, 0x12}, "online canPrint", "online"},
      // Bits the query does not read (n = 1 bit 2, the drawer; n = 2 bit 3, the feed button).
      {new int[] {0x16, 0x1A, 0x12, 0x12}, "online canPrint", "online"},
      {new int[] {0x1A, 0x12, 0x12, 0x12}, "offline", "offline"},
      {new int[] {0x1A, 0x16, 0x12, 0x12}, "offline coverOpen", "cover open"},
      {new int[] {0x1A, 0x32, 0x12, 0x12}, "offline paperOut", "paper out"},
      {new int[] {0x1A, 0x52, 0x12, 0x12}, "offline error", "error"},
      {new int[] {0x1A, 0x52, 0x1A, 0x12}, "offline cutterError error", "cutter error"},
      {new int[] {0x1A, 0x52, 0x32, 0x12}, "offline unrecoverableError error", "unrecoverable error"},
      {new int[] {0x1A, 0x52, 0x52, 0x12}, "offline autoRecoverableError error",
          "auto-recoverable error"},
      {new int[] {0x12, 0x12, 0x12, 0x16}, "online paperNearEnd canPrint", "online, paper near its end"},
      {new int[] {0x12, 0x12, 0x12, 0x1A}, "online paperNearEnd canPrint", "online, paper near its end"},
      {new int[] {0x1A, 0x12, 0x12, 0x32}, "offline paperOut", "paper out"},
      {new int[] {0x1A, 0x12, 0x12, 0x52}, "offline paperOut", "paper out"},
      // Near its end and out: out is what counts.
      {new int[] {0x1A, 0x36, 0x12, 0x7E}, "offline coverOpen paperNearEnd paperOut",
          "paper out, cover open"},
      // Online by its own bit, yet out of paper: not ready to print.
      {new int[] {0x12, 0x12, 0x12, 0x72}, "online paperOut", "paper out"},
    };
    for (Object[] c : cases) {
      int[] answers = (int[]) c[0];
      Printer printer = new Printer(answers);
      PrinterStatus status = PrinterStatus.query(printer.in, printer, 1000);
      String what = hex(bytes(answers));
      assertEquals(PrinterStatus.Reply.STATUS, status.reply(), what);
      assertEquals(c[1], flags(status), what);
      assertEquals(c[2], status.toString(), what);
      assertArrayEquals(bytes(answers), status.bytes(), what);
      assertArrayEquals(PrinterStatus.queries(), printer.received.toByteArray(), what);
    }
    assertArrayEquals(
        bytes(0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04),
        PrinterStatus.queries());
  }

  @Test
  void whatIsNotAStatusAnswerIsNoStatus() throws IOException {
    // Bit 0 or 7 set, or bit 1 or 4 clear, in any of the four bytes.
    int[][] cases = {
      {0x00, 0xFF, 0x41, 0x42}, {0x13, 0x12, 0x12, 0x12}, {0x12, 0x92, 0x12, 0x12},
      {0x12, 0x12, 0x10, 0x12}, {0x12, 0x12, 0x12, 0x02},
    };
    for (int[] answers : cases) {
      Printer printer = new Printer(answers);
      PrinterStatus status = PrinterStatus.query(printer.in, printer, 1000);
      assertEquals(PrinterStatus.Reply.NOT_STATUS, status.reply());
      assertEquals("", flags(status));
      assertEquals("an answer that is not ESC/POS status: " + hex(bytes(answers)),
          status.toString());
    }
  }

  @Test
  void bytesThatCameBeforeTheQueryAreNeverItsAnswer() throws IOException {
    // A DLE EOT inside image data made the printer answer "offline, paper out" during the job.
    Printer printer = new Printer(0x12, 0x12, 0x12, 0x12);
    printer.in.add(0x1A, 0x32, 0x12, 0x72, 0x1A);
    PrinterStatus status = PrinterStatus.query(printer.in, printer, 1000);
    assertEquals("online canPrint", flags(status));
    assertEquals(0, printer.in.available());
    // A printer that does not answer: four stale bytes waiting are not taken for its answer.
    Printer silent = new Printer((int[]) null, new int[0], 0);
    silent.in.add(0x12, 0x12, 0x12, 0x12);
    status = PrinterStatus.query(silent.in, silent, 200);
    assertEquals(PrinterStatus.Reply.TIMEOUT, status.reply());
    assertEquals("no answer within 0.2 s", status.toString());
  }

  @Test
  void answersToImageDataStillOnTheirWayGiveWayToTheLastFour() throws IOException {
    // Two stale bytes, then the four answers, 20 ms apart: after the fourth byte the query
    // waits for more, and the last four are the printer's answers to it.
    for (int stale = 0; stale <= 3; stale++) {
      int[] before = new int[stale];
      java.util.Arrays.fill(before, 0x72);
      Printer printer = new Printer(new int[] {0x1A, 0x16, 0x12, 0x12}, before, 20);
      long start = System.nanoTime();
      PrinterStatus status = PrinterStatus.query(printer.in, printer, 5000);
      long took = (System.nanoTime() - start) / 1_000_000;
      assertEquals("cover open", status.toString(), stale + " stale bytes");
      // Ended by the pause after the answers, not by the time limit.
      assertTrue(took >= 20 * (stale + 4) + PrinterStatus.SETTLE_MILLIS && took < 4000,
          "took " + took + " ms");
    }
  }

  @Test
  void noAnswerIsATimeoutAndNeverSuccess() throws IOException {
    Object[][] cases = {
      {new Printer((int[]) null, new int[0], 0), "no answer within 0.3 s", new byte[0]},
      // Half an answer.
      {new Printer(new int[] {0x12, 0x12, 0x12, 0x12}, new int[0], 0) {
          @Override
          public void write(int b) {
            if (received.size() < 6) super.write(b);
          }
        }, "no answer within 0.3 s (2 of 4 bytes: 12 12)", bytes(0x12, 0x12)},
    };
    for (Object[] c : cases) {
      Printer printer = (Printer) c[0];
      long start = System.nanoTime();
      PrinterStatus status = PrinterStatus.query(printer.in, printer, 300);
      long took = (System.nanoTime() - start) / 1_000_000;
      assertEquals(PrinterStatus.Reply.TIMEOUT, status.reply());
      assertEquals("", flags(status));
      assertEquals(c[1], status.toString());
      assertArrayEquals((byte[]) c[2], status.bytes());
      assertTrue(took >= 300 && took < 3000, "took " + took + " ms");
    }
    // An input that never tells what it holds: its stale bytes are read and dropped all the
    // same, never taken for an answer; it then ends, so it is not asked at all.
    InputStream mute = new java.io.ByteArrayInputStream(bytes(0x12, 0x12, 0x12, 0x12)) {
      @Override
      public synchronized int available() {
        return 0;
      }
    };
    ByteArrayOutputStream asked = new ByteArrayOutputStream();
    PrinterStatus status = PrinterStatus.query(mute, asked, 100);
    assertEquals(PrinterStatus.Reply.CLOSED, status.reply());
    assertArrayEquals(new byte[0], status.bytes());
    assertFalse(status.canPrint());
    assertEquals(0, asked.size(), "an input that has ended is not asked");
  }

  @Test
  void anInputThatNeverSaysWhatItHoldsIsReadAllTheSame() throws IOException {
    // available() always 0, stale bytes waiting: they are dropped, the real answers read.
    Printer printer = new Printer(0x1A, 0x16, 0x12, 0x12);
    printer.in.add(0x12, 0x12, 0x12, 0x12);
    InputStream mute = new InputStream() {
      @Override
      public int read() throws IOException {
        return printer.in.read();
      }

      @Override
      public int read(byte[] b, int off, int len) throws IOException {
        return printer.in.read(b, off, len);
      }
    };
    assertEquals("cover open", PrinterStatus.query(mute, printer, 2000).toString());
  }

  @Test
  void anInputThatEndsEndsTheWait() throws IOException {
    Printer printer = new Printer(0x12, 0x12, 0x12, 0x12) {
      @Override
      public void flush() {
        in.add(0x12);
        in.end();
      }
    };
    long start = System.nanoTime();
    PrinterStatus status = PrinterStatus.query(printer.in, printer, 5000);
    assertTrue((System.nanoTime() - start) / 1_000_000 < 4000);
    assertEquals(PrinterStatus.Reply.CLOSED, status.reply());
    assertEquals("", flags(status));
    assertEquals("the input ended before the answer (1 of 4 bytes: 12)", status.toString());
    // Four answers and then the end: the answers count.
    Printer closing = new Printer(0x1A, 0x16, 0x12, 0x12) {
      @Override
      public void flush() {
        super.flush();
        in.end();
      }
    };
    assertEquals("cover open", PrinterStatus.query(closing.in, closing, 5000).toString());
  }

  /** A far end that reads the twelve query bytes, sends {@code answers} and hangs up. */
  interface HangingUp {
    /** Returns the link's two app-side streams; {@code closedAt[0]} gets the hang-up's time. */
    java.io.Closeable open(int[] answers, long[] closedAt, InputStream[] in, OutputStream[] out)
        throws IOException;
  }

  static void answerAndHangUp(InputStream queries, OutputStream answers, int[] values,
      long[] closedAt, java.io.Closeable link) {
    try {
      for (int i = 0; i < 12; i++) {
        if (queries.read() < 0) throw new IOException("the queries did not all come");
      }
      for (int v : values) answers.write(v);
      answers.flush();
      closedAt[0] = System.nanoTime();
      link.close();
    } catch (IOException e) {
      throw new java.io.UncheckedIOException(e);
    }
  }

  @Test
  void aFarEndThatHangsUpIsClosedAtOnceWithWhatItSent() throws Exception {
    HangingUp pipe = (answers, closedAt, in, out) -> {
      java.io.PipedInputStream fromPrinter = new java.io.PipedInputStream();
      java.io.PipedOutputStream printerSide = new java.io.PipedOutputStream(fromPrinter);
      java.io.PipedInputStream toPrinter = new java.io.PipedInputStream();
      java.io.PipedOutputStream appSide = new java.io.PipedOutputStream(toPrinter);
      in[0] = fromPrinter;
      out[0] = appSide;
      Thread printer = new Thread(
          () -> answerAndHangUp(toPrinter, printerSide, answers, closedAt, printerSide));
      printer.setDaemon(true);
      printer.start();
      return () -> {};
    };
    HangingUp socket = (answers, closedAt, in, out) -> {
      ServerSocket server = new ServerSocket(0, 1, InetAddress.getLoopbackAddress());
      Thread printer = new Thread(() -> {
        try (Socket s = server.accept()) {
          answerAndHangUp(s.getInputStream(), s.getOutputStream(), answers, closedAt, s);
        } catch (IOException e) {
          throw new java.io.UncheckedIOException(e);
        }
      });
      printer.setDaemon(true);
      printer.start();
      Socket app = new Socket(server.getInetAddress(), server.getLocalPort());
      in[0] = app.getInputStream();
      out[0] = app.getOutputStream();
      return () -> {
        app.close();
        server.close();
      };
    };
    // read() -1 while available() says 0: no poll of available() can see this end.
    HangingUp stream = (answers, closedAt, in, out) -> {
      Printer printer = new Printer((int[]) null, new int[0], 0) {
        @Override
        public void flush() {
          if (received.size() == 12) {
            this.in.add(answers);
            closedAt[0] = System.nanoTime();
            this.in.end();
          }
        }
      };
      in[0] = printer.in;
      out[0] = printer;
      return () -> {};
    };
    Object[][] links = {{"pipe", pipe}, {"127.0.0.1 socket", socket}, {"stream", stream}};
    Object[][] cases = {
      {new int[0], PrinterStatus.Reply.CLOSED, new byte[0]},
      {new int[] {0x12, 0x12}, PrinterStatus.Reply.CLOSED, bytes(0x12, 0x12)},
      // Four answers, then the end: the answers count.
      {new int[] {0x1A, 0x16, 0x12, 0x12}, PrinterStatus.Reply.STATUS, bytes(0x1A, 0x16, 0x12, 0x12)},
    };
    for (Object[] link : links) {
      for (Object[] c : cases) {
        int[] answers = (int[]) c[0];
        String what = link[0] + " after " + answers.length + " answers";
        long[] closedAt = {0};
        InputStream[] in = {null};
        OutputStream[] out = {null};
        java.io.Closeable open = ((HangingUp) link[1]).open(answers, closedAt, in, out);
        try {
          PrinterStatus status = PrinterStatus.query(in[0], out[0], 5000);
          long after = (System.nanoTime() - closedAt[0]) / 1_000_000;
          assertEquals(c[1], status.reply(), what);
          assertArrayEquals((byte[]) c[2], status.bytes(), what);
          assertTrue(closedAt[0] != 0, what + ": the far end hung up");
          assertTrue(after < 100, what + ": " + after + " ms after the hang-up");
        } finally {
          open.close();
        }
      }
    }
  }

  @Test
  void aReadStillWaitingAfterATimeoutStealsNothingFromTheNextQuery() throws IOException {
    // The first query's read is still blocked when it times out; the second query, on the same
    // input, must get every answer byte (a second reader would take some of them).
    for (int round = 0; round < 5; round++) {
      boolean[] answering = {false};
      Printer printer = new Printer(0x1A, 0x16, 0x12, 0x12) {
        @Override
        public void flush() {
          if (answering[0]) super.flush();
        }
      };
      assertEquals(PrinterStatus.Reply.TIMEOUT, PrinterStatus.query(printer.in, printer, 50).reply());
      answering[0] = true;
      assertEquals("cover open", PrinterStatus.query(printer.in, printer, 2000).toString());
    }
  }

  @Test
  void aReaderThreadThatCannotStartFailsTheQueryAndTheNextOneWorks() throws IOException {
    Printer printer = new Printer(0x12, 0x12, 0x12, 0x12);
    java.util.concurrent.ThreadFactory usual = PrinterStatus.readers;
    OutOfMemoryError refused = new OutOfMemoryError("unable to create native thread");
    PrinterStatus.readers = r -> {
      throw refused;
    };
    try {
      assertTrue(refused == assertThrows(OutOfMemoryError.class,
          () -> PrinterStatus.query(printer.in, printer, 1000)));
      assertEquals(0, printer.received.size(), "nothing asked");
    } finally {
      PrinterStatus.readers = usual;
    }
    assertEquals("online", PrinterStatus.query(printer.in, printer, 1000).toString());
  }

  @Test
  void aQueryWhoseQueriesCannotBeSentLeavesTheInputToTheNextOne() throws IOException {
    Printer printer = new Printer(0x12, 0x12, 0x12, 0x12);
    IOException broken = new IOException("link down");
    OutputStream failing = new OutputStream() {
      @Override
      public void write(int b) throws IOException {
        throw broken;
      }
    };
    assertTrue(broken == assertThrows(IOException.class,
        () -> PrinterStatus.ask(printer.in, failing)));
    assertEquals("online", PrinterStatus.query(printer.in, printer, 1000).toString());
  }

  @Test
  void oneQueryAtATimeOnAnInput() throws IOException {
    Printer printer = new Printer(0x12, 0x12, 0x12, 0x12);
    PrinterStatus.Request first = PrinterStatus.ask(printer.in, printer);
    IllegalStateException e = assertThrows(IllegalStateException.class,
        () -> PrinterStatus.ask(printer.in, printer));
    assertEquals("another status query is waiting for its answers on this input", e.getMessage());
    assertEquals(12, printer.received.size(), "the second query sent nothing");
    assertEquals("online", first.await(1000).toString());
    assertEquals("online", PrinterStatus.query(printer.in, printer, 1000).toString());
  }

  @Test
  void anInterruptEndsTheWaitAtOnce() throws Exception {
    Printer silent = new Printer((int[]) null, new int[0], 0);
    CompletableFuture<Throwable> thrown = new CompletableFuture<>();
    CompletableFuture<Boolean> flagged = new CompletableFuture<>();
    Thread asker =
        new Thread(
            () -> {
              try {
                PrinterStatus.query(silent.in, silent, 20_000);
                thrown.complete(null);
              } catch (Throwable e) {
                thrown.complete(e);
              }
              flagged.complete(Thread.currentThread().isInterrupted());
            });
    long start = System.nanoTime();
    asker.start();
    Thread.sleep(100);
    asker.interrupt();
    Throwable e = thrown.get(5, TimeUnit.SECONDS);
    long took = (System.nanoTime() - start) / 1_000_000;
    assertTrue(e instanceof InterruptedIOException, String.valueOf(e));
    assertTrue(flagged.get(5, TimeUnit.SECONDS), "the interrupt flag is set again");
    assertTrue(took < 5000, "took " + took + " ms");
  }

  @Test
  void badArgumentsNameTheValueAndSendNothing() throws IOException {
    Printer printer = new Printer(0x12, 0x12, 0x12, 0x12);
    printer.in.add(0x55);
    for (int timeout : new int[] {0, -7, Integer.MIN_VALUE}) {
      IllegalArgumentException e =
          assertThrows(IllegalArgumentException.class,
              () -> PrinterStatus.query(printer.in, printer, timeout));
      assertEquals("timeout of " + timeout + " ms; it must be 1 or more", e.getMessage());
    }
    assertEquals("in is null",
        assertThrows(NullPointerException.class, () -> PrinterStatus.query(null, printer, 10))
            .getMessage());
    assertEquals("out is null",
        assertThrows(NullPointerException.class, () -> PrinterStatus.query(printer.in, null, 10))
            .getMessage());
    assertEquals(0, printer.received.size());
    assertEquals(1, printer.in.available(), "nothing read");
    PrinterStatus.Request request = PrinterStatus.ask(printer.in, printer);
    assertThrows(IllegalArgumentException.class, () -> request.await(0));
    assertEquals("online", request.await(1000).toString());
    assertThrows(IllegalStateException.class, () -> request.await(1000));
  }

  @Test
  void overASocketAfterAJobWithStatusQueriesInItsImageData() throws Exception {
    // A printer on 127.0.0.1 answers every DLE EOT n as it reads it, the n = 4 in the job's
    // raster with "paper out", the four real ones "online" 30 ms later, so that some of the
    // stale answers may still be on their way when the app asks.
    byte[] job = bytes(0x1D, 0x76, 0x30, 0x00, 3, 0, 2, 0, 0x10, 0x04, 0x04, 0x10, 0x04, 0x02);
    try (ServerSocket server = new ServerSocket(0, 1, InetAddress.getLoopbackAddress())) {
      CompletableFuture<byte[]> read =
          CompletableFuture.supplyAsync(
              () -> {
                try (Socket s = server.accept()) {
                  InputStream in = s.getInputStream();
                  OutputStream back = s.getOutputStream();
                  ByteArrayOutputStream got = new ByteArrayOutputStream();
                  int last1 = -1;
                  int last2 = -1;
                  int b;
                  while ((b = in.read()) >= 0) {
                    got.write(b);
                    if (last2 == 0x10 && last1 == 0x04 && b >= 1 && b <= 4) {
                      boolean inJob = got.size() <= job.length;
                      if (!inJob) Thread.sleep(30);
                      back.write(inJob ? (b == 4 ? 0x72 : 0x32) : 0x12);
                      back.flush();
                    }
                    last2 = last1;
                    last1 = b;
                  }
                  return got.toByteArray();
                } catch (Exception e) {
                  throw new RuntimeException(e);
                }
              });
      try (Socket socket = new Socket(server.getInetAddress(), server.getLocalPort())) {
        socket.getOutputStream().write(job);
        PrinterStatus status =
            PrinterStatus.query(socket.getInputStream(), socket.getOutputStream(), 5000);
        assertEquals("online", status.toString());
        assertTrue(status.canPrint());
        socket.shutdownOutput();
        byte[] got = read.get(10, TimeUnit.SECONDS);
        assertEquals(job.length + 12, got.length);
      }
    }
  }
}
