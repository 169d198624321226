package cn.tarnwick.kesta.print;

import java.io.IOException;
import java.io.InterruptedIOException;
import java.io.OutputStream;

/**
 * Writes a job to any stream in chunks, flushing each, with an optional pause between chunks:
 * Bluetooth and USB links drop data when they are flooded.
 */
public final class ChunkedWriter {
  /** Waits; a test replaces it to see the pauses without waiting. */
  interface Pause {
    void pause(int millis) throws InterruptedException;
  }

  static final Pause SLEEP = Thread::sleep;

  private ChunkedWriter() {}

  /**
   * Writes {@code data} to {@code out} in chunks of {@code chunkBytes} (0: all at once), flushing
   * after each, and waits {@code pauseMillis} between chunks (not after the last). The stream is
   * not closed.
   *
   * @throws InterruptedIOException if the thread is interrupted during a pause (its interrupt
   *     flag is set again); {@code bytesTransferred} says how much was written
   */
  public static void write(OutputStream out, byte[] data, int chunkBytes, int pauseMillis)
      throws IOException {
    write(out, data, chunkBytes, pauseMillis, SLEEP);
  }

  static void write(OutputStream out, byte[] data, int chunkBytes, int pauseMillis, Pause pause)
      throws IOException {
    if (out == null) throw new NullPointerException("out is null");
    if (data == null) throw new NullPointerException("data is null");
    check(chunkBytes, pauseMillis);
    int chunk = chunkBytes == 0 ? Math.max(1, data.length) : chunkBytes;
    for (int pos = 0; pos < data.length; pos += chunk) {
      if (pos > 0 && pauseMillis > 0) {
        try {
          pause.pause(pauseMillis);
        } catch (InterruptedException e) {
          Thread.currentThread().interrupt();
          InterruptedIOException stop =
              new InterruptedIOException("interrupted after " + pos + " of " + data.length + " bytes");
          stop.bytesTransferred = pos;
          throw stop;
        }
      }
      out.write(data, pos, Math.min(chunk, data.length - pos));
      out.flush();
    }
  }

  static void check(int chunkBytes, int pauseMillis) {
    if (chunkBytes < 0) {
      throw new IllegalArgumentException("chunk of " + chunkBytes + " bytes; it must be 0 (all at once) or more");
    }
    if (pauseMillis < 0) {
      throw new IllegalArgumentException("pause of " + pauseMillis + " ms; it must be 0 or more");
    }
  }
}
