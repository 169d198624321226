package cn.tarnwick.kesta.tool;

import cn.tarnwick.kesta.print.ChunkedWriter;
import cn.tarnwick.kesta.print.PrinterStatus;
import java.io.IOException;
import java.io.InputStream;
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

  /** How a job ended that the printer took. */
  static final class Outcome {
    final long bytes;
    final PrinterStatus status; // null: no answer to the status queries
    final boolean closedByPrinter;

    Outcome(long bytes, PrinterStatus status, boolean closedByPrinter) {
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
   * The link's input as a stream for {@link PrinterStatus}: {@code read} blocks until bytes
   * come or the printer closes (then -1), {@code available()} reads what has come without
   * blocking and says 1 at the end; {@link #eof} records the end.
   */
  private final class Input extends InputStream {
    private final ByteBuffer pending = ByteBuffer.allocate(256).flip();
    boolean eof;

    @Override
    public int available() throws IOException {
      if (!pending.hasRemaining() && !eof) {
        pending.clear();
        int n = channel.read(pending);
        pending.flip();
        if (n < 0) eof = true;
      }
      return eof && !pending.hasRemaining() ? 1 : pending.remaining();
    }

    @Override
    public int read() throws IOException {
      byte[] one = new byte[1];
      return read(one, 0, 1) < 0 ? -1 : one[0] & 0xFF;
    }

    @Override
    public int read(byte[] b, int off, int len) throws IOException {
      if (len == 0) return 0;
      key.interestOps(SelectionKey.OP_READ);
      while (available() == 0) {
        selector.select(100);
        selector.selectedKeys().clear();
      }
      if (!pending.hasRemaining()) return -1;
      int n = Math.min(len, pending.remaining());
      pending.get(b, off, n);
      return n;
    }
  }

  /**
   * Ends the job: the status queries unless {@code askStatus} is false (answers that came
   * before them, provoked by status queries in the picture's own bytes, are dropped), then a
   * half-close, then waits up to the time limit for the answers or for the printer to close
   * its side.
   */
  Outcome finish(boolean askStatus) throws SendException {
    long job = written;
    Input in = new Input();
    PrinterStatus status = null;
    try {
      PrinterStatus.Request request = askStatus ? PrinterStatus.ask(in, stream()) : null;
      channel.shutdownOutput();
      key.interestOps(SelectionKey.OP_READ);
      if (request != null) {
        PrinterStatus got = request.await(timeoutMillis);
        if (got.reply() == PrinterStatus.Reply.STATUS
            || got.reply() == PrinterStatus.Reply.NOT_STATUS) {
          status = got;
        }
      } else {
        long deadline = System.nanoTime() + timeoutMillis * 1_000_000L;
        byte[] waste = new byte[256];
        while (!in.eof) {
          long left = (deadline - System.nanoTime()) / 1_000_000L;
          if (left <= 0) break;
          if (in.available() > 0) {
            in.read(waste, 0, waste.length);
          } else {
            selector.select(left);
            selector.selectedKeys().clear();
          }
        }
      }
    } catch (IOException e) {
      if (e.getCause() instanceof SendException) throw (SendException) e.getCause();
      // A reset: the printer closed with some of the job still unread.
      throw new SendException(
          "printer at " + where + " closed the connection before it had read the whole job ("
              + job + " bytes sent; " + e.getMessage() + ")");
    } finally {
      close();
    }
    if (status == null && !in.eof) {
      throw new SendException(
          "printer at " + where + " took " + job + " bytes into its buffers but "
              + (askStatus ? "neither answered a status query nor closed" : "did not close")
              + " the connection within " + seconds + " s: it may not be reading;"
              + " whether it prints is not known");
    }
    return new Outcome(job, status, in.eof);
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

  /** What writes the job to the link's stream: the chunked writer, or the print layer's paced one. */
  interface Writer {
    void writeTo(OutputStream out) throws IOException;
  }

  /**
   * Sends {@code data} in chunks of {@code chunk} bytes (0: all at once) with {@code pauseMillis}
   * between them (the print layer's chunked writer), then finishes as {@link #finish} does.
   */
  static Outcome send(
      String host, int port, byte[] data, int timeoutMillis, int chunk, int pauseMillis,
      boolean askStatus) throws SendException {
    return send(host, port, data.length,
        out -> ChunkedWriter.write(out, data, chunk, pauseMillis), timeoutMillis, askStatus);
  }

  /** Sends the {@code bytes} that {@code writer} writes, then finishes as {@link #finish} does. */
  static Outcome send(String host, int port, long bytes, Writer writer, int timeoutMillis,
      boolean askStatus) throws SendException {
    try (PrinterLink link = open(host, port, timeoutMillis)) {
      link.expect(bytes);
      try {
        writer.writeTo(link.stream());
      } catch (IOException e) {
        if (e.getCause() instanceof SendException) throw (SendException) e.getCause();
        throw new SendException("cannot send to " + link.where + ": " + e.getMessage());
      }
      return link.finish(askStatus);
    }
  }
}
