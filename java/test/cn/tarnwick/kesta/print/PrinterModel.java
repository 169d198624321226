package cn.tarnwick.kesta.print;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.util.ArrayDeque;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;

/**
 * A printer on 127.0.0.1 as a Bluetooth bridge without flow control feeds one: whatever arrives
 * goes at once into a receive buffer of {@code capacity} bytes, and what does not fit is dropped
 * and counted. The head takes the buffer's bytes in order at {@code speed} mm/s (8 dot rows a mm):
 * each image row's bytes once the row is printed, an {@code ESC *} stripe's once its 24 rows
 * are, an {@code ESC J n} once n / units rows of paper have moved, any other command at once
 * when the head reaches it. The head runs on a clock of its own, computed from the moments the
 * bytes arrive, so that the model's thread being late changes nothing. It reads the commands as
 * they come (knowing only their lengths); what it kept is for {@link EscPosDecoder}.
 */
public final class PrinterModel implements AutoCloseable {
  /** What the printer got. */
  public static final class Result {
    public final long dropped;
    public final byte[] kept;
    /** Seconds from the first byte's arrival until the head has taken the last one. */
    public final double seconds;

    Result(long dropped, byte[] kept, double seconds) {
      this.dropped = dropped;
      this.kept = kept;
      this.seconds = seconds;
    }
  }

  private final ServerSocket server;
  private final int capacity;
  private final double rowNanos;
  private final int units;
  private final CompletableFuture<Result> result = new CompletableFuture<>();

  // The buffer: bytes kept so far, bytes the head has taken, the pieces still to take.
  private final ByteArrayOutputStream kept = new ByteArrayOutputStream();
  private long taken;
  private final ArrayDeque<double[]> pending = new ArrayDeque<>(); // {end (kept index), when taken}
  private double headFree = Double.NEGATIVE_INFINITY;
  private double first = Double.NaN;
  private double last = Double.NaN;
  private long dropped;

  public PrinterModel(int capacity, int speedMillimetresPerSecond, int unitsPerRow) throws IOException {
    this.capacity = capacity;
    this.rowNanos = 1e9 / (speedMillimetresPerSecond * 8.0);
    this.units = unitsPerRow;
    server = new ServerSocket(0, 1, InetAddress.getLoopbackAddress());
    Thread t = new Thread(this::run, "printer-model");
    t.setDaemon(true);
    t.start();
  }

  public int port() {
    return server.getLocalPort();
  }

  /** What came, once the far end has closed the link. */
  public Result await(long timeoutMillis) throws Exception {
    return result.get(timeoutMillis, TimeUnit.MILLISECONDS);
  }

  @Override
  public void close() throws IOException {
    server.close();
  }

  private void run() {
    try (Socket s = server.accept()) {
      InputStream in = s.getInputStream();
      byte[] buffer = new byte[65536];
      for (int n; (n = in.read(buffer)) >= 0; ) arrived(buffer, n, System.nanoTime());
      result.complete(new Result(dropped, kept.toByteArray(),
          Double.isNaN(first) ? 0 : (last - first) / 1e9));
    } catch (Throwable e) {
      result.completeExceptionally(e);
    }
  }

  private void arrived(byte[] bytes, int n, long now) {
    if (Double.isNaN(first)) first = now;
    while (!pending.isEmpty() && pending.peek()[1] <= now) taken = (long) pending.poll()[0];
    for (int i = 0; i < n; i++) {
      if (kept.size() - taken >= capacity) {
        dropped++;
        continue;
      }
      kept.write(bytes[i]);
      int rows = parse(bytes[i] & 0xFF);
      if (rows >= 0) {
        headFree = Math.max(now, headFree) + rows * rowNanos;
        last = headFree;
        pending.add(new double[] {kept.size(), headFree});
      }
    }
  }

  // The command reader: a command's bytes, then its data.
  private final int[] head = new int[16];
  private int length;
  private int mode; // 0 command, 1 image rows, 2 a stripe's columns, 3 bytes to pass over
  private long left; // bytes left in a stripe or to pass over; rows left of an image
  private int rowBytes;
  private int inRow;

  /** Takes the next byte kept; returns the rows of paper the piece it ends moves, -1 if none ends. */
  private int parse(int b) {
    switch (mode) {
      case 1:
        if (++inRow < rowBytes) return -1;
        inRow = 0;
        if (--left == 0) mode = 0;
        return 1;
      case 2:
        if (--left > 0) return -1;
        mode = 0;
        return 24;
      case 3:
        if (--left > 0) return -1;
        mode = 0;
        return 0;
      default:
        break;
    }
    head[length++] = b;
    if (head[0] == 0x1B) {
      if (length < 2) return -1;
      switch (head[1]) {
        case 0x4A: // ESC J n
          return length < 3 ? -1 : done(head[2] / units);
        case 0x64: case 0x33: case 0x61: // ESC d n, ESC 3 n, ESC a n
          return length < 3 ? -1 : done(0);
        case 0x2A: // ESC * m nL nH, then 3n bytes
          if (length < 5) return -1;
          return start(2, 3L * (head[3] | head[4] << 8), 0);
        default: // ESC @, ESC 2, anything else of two bytes
          return done(0);
      }
    }
    if (head[0] == 0x1D) {
      if (length < 2) return -1;
      switch (head[1]) {
        case 0x76: // GS v 0 m xL xH yL yH, then y rows of x bytes
          if (length < 8) return -1;
          rowBytes = head[4] | head[5] << 8;
          return start(1, (long) (head[6] | head[7] << 8), rowBytes);
        case 0x28: { // GS ( g pL pH, then p bytes
          if (length < 5) return -1;
          int p = head[3] | head[4] << 8;
          if (head[2] != 0x4C || p < 2) return start(3, p, 0);
          if (length < 7) return -1;
          if (head[6] != 0x70 || p < 10) return start(3, p - 2, 0);
          if (length < 15) return -1; // 30 70 30 01 01 31 xL xH yL yH
          rowBytes = ((head[11] | head[12] << 8) + 7) / 8;
          return start(1, (long) (head[13] | head[14] << 8), rowBytes);
        }
        case 0x56: // GS V m, or GS V 65/66 n
          if (length < 3) return -1;
          if ((head[2] == 65 || head[2] == 66) && length < 4) return -1;
          return done(0);
        default:
          return done(0);
      }
    }
    return done(0); // LF and any other byte
  }

  private int done(int rows) {
    length = 0;
    return rows;
  }

  /** The command's bytes are in: its data follows, or it ends here when it has none. */
  private int start(int dataMode, long count, int bytesPerRow) {
    length = 0;
    if (count == 0 || (dataMode == 1 && bytesPerRow == 0)) return 0;
    mode = dataMode;
    left = count;
    inRow = 0;
    return -1;
  }
}
