package cn.tarnwick.kesta.tool;

import cn.tarnwick.kesta.print.ChunkedWriter;
import java.io.IOException;
import java.io.OutputStream;
import java.net.ConnectException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.StandardSocketOptions;
import java.net.UnknownHostException;
import java.nio.ByteBuffer;
import java.nio.channels.SelectionKey;
import java.nio.channels.Selector;
import java.nio.channels.SocketChannel;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Raw TCP to a network printer (the "9100" or JetDirect port): connect, write the job, ask the
 * printer's state, close. Every step has a time limit, so that an address where nothing answers,
 * or a printer that stops taking data, ends with an error instead of a hang.
 *
 * <p>A write that returns says only that the kernel took the bytes; a printer that never reads
 * can hold a whole small job in the socket buffers. So after the job the link asks for the
 * printer's real-time status (DLE EOT 1 to 4) and half-closes: a printer answers the queries only
 * once it has read everything before them, and closes its side only once it has read to the end.
 * Either is proof that the job was taken; neither within the time limit is reported as such.
 */
final class PrinterLink implements AutoCloseable {
  /** The printer could not be reached, did not take the job, or cannot print; the message says which. */
  static final class SendException extends Exception {
    private static final long serialVersionUID = 1L;

    SendException(String message) {
      super(message);
    }
  }

  // A small send buffer: a write that completes has mostly reached the printer, and a printer
  // that stops reading stalls the write soon instead of after megabytes of kernel buffering.
  static final int SEND_BUFFER = 64 * 1024;

  /** DLE EOT n, n = 1 (printer), 2 (offline cause), 3 (error cause), 4 (roll paper sensor). */
  static final byte[] STATUS_QUERIES = {
    0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04
  };

  // Once four answers are in, this long without more ends the wait (answers to DLE EOT
  // sequences that happened to lie in the picture's bytes come first, so the last four count).
  private static final long ANSWER_GRACE_MILLIS = 150;

  /** What the printer said to the status queries, decoded. */
  static final class Status {
    final byte[] answers; // one byte each for n = 1 .. 4
    final List<String> problems = new ArrayList<>();
    final boolean understood;

    Status(byte[] answers) {
      this.answers = answers.clone();
      boolean valid = true;
      // Every status byte has bits 1 and 4 set and bits 0 and 7 clear.
      for (byte b : answers) valid &= (b & 0x93) == 0x12;
      understood = valid;
      if (!valid) return;
      int printer = answers[0];
      int offline = answers[1];
      int error = answers[2];
      int paper = answers[3];
      if ((paper & 0x60) != 0 || (offline & 0x20) != 0) problems.add("paper out");
      if ((offline & 0x04) != 0) problems.add("cover open");
      if ((error & 0x08) != 0) problems.add("cutter error");
      if ((error & 0x20) != 0) problems.add("unrecoverable error");
      if ((error & 0x40) != 0) problems.add("auto-recoverable error");
      if ((offline & 0x40) != 0 && (error & 0x68) == 0) problems.add("error");
      if ((printer & 0x08) != 0 && problems.isEmpty()) problems.add("offline");
    }

    boolean canPrint() {
      return understood && problems.isEmpty();
    }

    @Override
    public String toString() {
      if (!understood) {
        StringBuilder hex = new StringBuilder();
        for (byte b : answers) hex.append(String.format(Locale.ROOT, " %02X", b & 0xFF));
        return "an answer that is not ESC/POS status:" + hex;
      }
      String paperNote = (answers[3] & 0x0C) != 0 && !problems.contains("paper out")
          ? ", paper near its end" : "";
      return problems.isEmpty()
          ? "online" + paperNote
          : String.join(", ", problems) + paperNote;
    }
  }

  /** How a job ended that the printer took. */
  static final class Outcome {
    final long bytes;
    final Status status; // null: no answer to the status queries
    final boolean closedByPrinter;

    Outcome(long bytes, Status status, boolean closedByPrinter) {
      this.bytes = bytes;
      this.status = status;
      this.closedByPrinter = closedByPrinter;
    }
  }

  private final String where;
  private final int timeoutMillis;
  private final String seconds;
  private final SocketChannel channel;
  private final Selector selector;
  private final SelectionKey key;
  private long written;
  private long expected;

  private PrinterLink(
      String where, int timeoutMillis, SocketChannel channel, Selector selector, SelectionKey key) {
    this.where = where;
    this.timeoutMillis = timeoutMillis;
    this.seconds = String.format(Locale.ROOT, "%.1f", timeoutMillis / 1000.0);
    this.channel = channel;
    this.selector = selector;
    this.key = key;
  }

  /** Connects within {@code timeoutMillis}. */
  static PrinterLink open(String host, int port, int timeoutMillis) throws SendException {
    String where = host + ":" + port;
    InetAddress address;
    try {
      address = InetAddress.getByName(host);
    } catch (UnknownHostException e) {
      throw new SendException("cannot send to " + where + ": unknown host '" + host + "'");
    }
    String seconds = String.format(Locale.ROOT, "%.1f", timeoutMillis / 1000.0);
    SocketChannel channel = null;
    Selector selector = null;
    try {
      channel = SocketChannel.open();
      selector = Selector.open();
      channel.setOption(StandardSocketOptions.SO_SNDBUF, SEND_BUFFER);
      channel.setOption(StandardSocketOptions.TCP_NODELAY, true);
      channel.configureBlocking(false);
      boolean connected = channel.connect(new InetSocketAddress(address, port));
      SelectionKey key = channel.register(selector, SelectionKey.OP_CONNECT);
      long deadline = System.nanoTime() + timeoutMillis * 1_000_000L;
      while (!connected) {
        long left = (deadline - System.nanoTime()) / 1_000_000L;
        if (left <= 0) {
          throw new SendException(
              "cannot send to " + where + ": no answer within " + seconds
                  + " s (is the printer on, and is this its address?)");
        }
        if (selector.select(left) > 0) {
          selector.selectedKeys().clear();
          connected = channel.finishConnect();
        }
      }
      PrinterLink link = new PrinterLink(where, timeoutMillis, channel, selector, key);
      channel = null; // the link owns it now
      selector = null;
      return link;
    } catch (ConnectException e) {
      throw new SendException(
          "cannot send to " + where + ": connection refused (nothing listens on port " + port
              + "; raw printers usually listen on 9100)");
    } catch (IOException e) {
      throw new SendException("cannot send to " + where + ": " + e.getMessage());
    } finally {
      closeQuietly(channel, selector);
    }
  }

  /** Tells the link how long the whole job is, for the messages. */
  void expect(long bytes) {
    expected = bytes;
  }

  /**
   * Writes {@code data[from, from + length)}. Any stall longer than the time limit, or the
   * printer closing, ends it with a {@link SendException}.
   */
  void write(byte[] data, int from, int length) throws SendException {
    key.interestOps(SelectionKey.OP_WRITE);
    ByteBuffer buffer = ByteBuffer.wrap(data, from, length);
    long stallStart = System.nanoTime();
    try {
      while (buffer.hasRemaining()) {
        int n = channel.write(buffer);
        if (n > 0) {
          written += n;
          stallStart = System.nanoTime();
          continue;
        }
        long left = timeoutMillis - (System.nanoTime() - stallStart) / 1_000_000L;
        if (left <= 0) {
          throw new SendException(
              "printer at " + where + " stopped taking data: " + written + " of " + total()
                  + " bytes sent, nothing more for " + seconds + " s");
        }
        selector.select(left);
        selector.selectedKeys().clear();
      }
    } catch (IOException e) {
      throw new SendException(
          "printer at " + where + " closed the connection in the middle of the job: " + written
              + " of " + total() + " bytes sent (" + e.getMessage() + ")");
    }
  }

  private long total() {
    return Math.max(expected, written);
  }

  /** The link as a stream, for writers that take one; its IOExceptions carry the SendException. */
  OutputStream stream() {
    return new OutputStream() {
      @Override
      public void write(int b) throws IOException {
        write(new byte[] {(byte) b}, 0, 1);
      }

      @Override
      public void write(byte[] b, int off, int len) throws IOException {
        try {
          PrinterLink.this.write(b, off, len);
        } catch (SendException e) {
          throw new IOException(e.getMessage(), e);
        }
      }
    };
  }

  /**
   * Ends the job: the status queries unless {@code askStatus} is false, then a half-close, then
   * waits up to the time limit for the answers or for the printer to close its side.
   */
  Outcome finish(boolean askStatus) throws SendException {
    long job = written;
    if (askStatus) write(STATUS_QUERIES, 0, STATUS_QUERIES.length);
    byte[] received = new byte[64];
    int count = 0;
    boolean eof = false;
    try {
      channel.shutdownOutput();
      key.interestOps(SelectionKey.OP_READ);
      ByteBuffer in = ByteBuffer.allocate(256);
      long deadline = System.nanoTime() + timeoutMillis * 1_000_000L;
      long lastByte = 0;
      while (true) {
        long now = System.nanoTime();
        long left = (deadline - now) / 1_000_000L;
        if (askStatus && count >= 4) {
          left = Math.min(left, ANSWER_GRACE_MILLIS - (now - lastByte) / 1_000_000L);
        }
        if (left <= 0) break;
        in.clear();
        int n = channel.read(in);
        if (n < 0) {
          eof = true;
          break;
        }
        if (n == 0) {
          selector.select(left);
          selector.selectedKeys().clear();
          continue;
        }
        lastByte = System.nanoTime();
        in.flip();
        // Keep the last bytes only: the answers to the queries come last.
        while (in.hasRemaining()) {
          if (count == received.length) {
            System.arraycopy(received, received.length - 4, received, 0, 4);
            count = 4;
          }
          received[count++] = in.get();
        }
      }
    } catch (IOException e) {
      // A reset: the printer closed with some of the job still unread.
      throw new SendException(
          "printer at " + where + " closed the connection before it had read the whole job ("
              + job + " bytes sent; " + e.getMessage() + ")");
    } finally {
      close();
    }
    Status status = null;
    if (askStatus && count >= 4) {
      status = new Status(java.util.Arrays.copyOfRange(received, count - 4, count));
    }
    if (status == null && !eof) {
      throw new SendException(
          "printer at " + where + " took " + job + " bytes into its buffers but "
              + (askStatus ? "neither answered a status query nor closed" : "did not close")
              + " the connection within " + seconds + " s: it may not be reading;"
              + " whether it prints is not known");
    }
    return new Outcome(job, status, eof);
  }

  @Override
  public void close() {
    closeQuietly(channel, selector);
  }

  private static void closeQuietly(SocketChannel channel, Selector selector) {
    try {
      if (selector != null) selector.close();
    } catch (IOException ignored) {
      // Nothing was pending on it.
    }
    try {
      if (channel != null) channel.close();
    } catch (IOException ignored) {
      // The job's outcome is decided already.
    }
  }

  /**
   * Sends {@code data} in chunks of {@code chunk} bytes (0: all at once) with {@code pauseMillis}
   * between them (the print layer's chunked writer), then finishes as {@link #finish} does.
   */
  static Outcome send(
      String host, int port, byte[] data, int timeoutMillis, int chunk, int pauseMillis,
      boolean askStatus) throws SendException {
    try (PrinterLink link = open(host, port, timeoutMillis)) {
      link.expect(data.length);
      try {
        ChunkedWriter.write(link.stream(), data, chunk, pauseMillis);
      } catch (IOException e) {
        if (e.getCause() instanceof SendException) throw (SendException) e.getCause();
        throw new SendException("cannot send to " + link.where + ": " + e.getMessage());
      }
      return link.finish(askStatus);
    }
  }
}
