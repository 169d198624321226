package cn.tarnwick.kesta.print;

import java.io.IOException;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import java.util.Objects;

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

  /** Told how far a write has got; an exception it throws ends the write. */
  @FunctionalInterface
  public interface Progress {
    /**
     * Called after each chunk is written and flushed, on the writing thread: {@code bytes}
     * written so far of {@code total}. The last call has {@code bytes == total}.
     */
    void written(int bytes, int total);
  }

  private static final Progress SILENT = (bytes, total) -> {};

  private ChunkedWriter() {}

  /**
   * Writes {@code data} to {@code out} in chunks of {@code chunkBytes} (0: all at once), flushing
   * after each, and waits {@code pauseMillis} between chunks (not after the last). The stream is
   * not closed.
   *
   * @throws InterruptedIOException if the thread is interrupted between chunks or during a
   *     pause (its interrupt flag is set again); {@code bytesTransferred} says how much was
   *     written
   */
  public static void write(OutputStream out, byte[] data, int chunkBytes, int pauseMillis)
      throws IOException {
    write(out, data, chunkBytes, pauseMillis, SILENT, SLEEP);
  }

  /**
   * {@link #write(OutputStream, byte[], int, int)}, telling {@code progress} after each chunk
   * (an empty {@code data} has no chunk and no call).
   */
  public static void write(
      OutputStream out, byte[] data, int chunkBytes, int pauseMillis, Progress progress)
      throws IOException {
    Objects.requireNonNull(progress, "progress is null");
    write(out, data, chunkBytes, pauseMillis, progress, SLEEP);
  }

  static void write(OutputStream out, byte[] data, int chunkBytes, int pauseMillis, Pause pause)
      throws IOException {
    write(out, data, chunkBytes, pauseMillis, SILENT, pause);
  }

  static void write(OutputStream out, byte[] data, int chunkBytes, int pauseMillis,
      Progress progress, Pause pause) throws IOException {
    Objects.requireNonNull(out, "out is null");
    Objects.requireNonNull(data, "data is null");
    check(chunkBytes, pauseMillis);
    int chunk = chunkBytes == 0 ? Math.max(1, data.length) : chunkBytes;
    // pos + chunk may pass Integer.MAX_VALUE; pos + n does not.
    for (int pos = 0, n; pos < data.length; pos += n) {
      if (pos > 0) {
        // Without a pause nothing would notice an interrupt: the flag is looked at here.
        boolean interrupted = Thread.currentThread().isInterrupted();
        if (!interrupted && pauseMillis > 0) {
          try {
            pause.pause(pauseMillis);
          } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            interrupted = true;
          }
        }
        if (interrupted) throw interrupted(pos, data.length);
      }
      n = Math.min(chunk, data.length - pos);
      out.write(data, pos, n);
      out.flush();
      progress.written(pos + n, data.length);
    }
  }

  /**
   * The exception of a write stopped by an interrupt after {@code done} of {@code total} bytes,
   * the thread's interrupt flag set again.
   */
  static InterruptedIOException interrupted(int done, int total) {
    Thread.currentThread().interrupt();
    InterruptedIOException stop =
        new InterruptedIOException("interrupted after " + done + " of " + total + " bytes");
    stop.bytesTransferred = done;
    return stop;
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
