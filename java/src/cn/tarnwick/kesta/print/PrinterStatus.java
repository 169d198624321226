package cn.tarnwick.kesta.print;

import java.io.IOException;
import java.io.InputStream;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Objects;
import java.util.WeakHashMap;
import java.util.concurrent.TimeUnit;

/**
 * The printer's real-time status, asked with the four ESC/POS queries {@code DLE EOT n}
 * ({@code 10 04 n}: n = 1 printer, 2 offline cause, 3 error cause, 4 roll paper sensor) over
 * any pair of streams: a Bluetooth socket's, a USB connection's, a TCP socket's.
 *
 * <pre>{@code
 * PrinterStatus status = PrinterStatus.query(socket.getInputStream(), socket.getOutputStream(), 2000);
 * if (!status.canPrint()) show(status.toString());   // "paper out, cover open", "no answer within 2.0 s"
 * }</pre>
 *
 * <p>The bits read, by query (every status byte has bits 1 and 4 set and bits 0 and 7 clear;
 * four bytes that are not so are {@link Reply#NOT_STATUS}):
 *
 * <table>
 *   <caption>status bits</caption>
 *   <tr><th>n</th><th>bit</th><th>set means</th></tr>
 *   <tr><td>1 printer</td><td>3</td><td>offline</td></tr>
 *   <tr><td>2 offline cause</td><td>2</td><td>cover open</td></tr>
 *   <tr><td>2</td><td>5</td><td>printing stopped at the paper end</td></tr>
 *   <tr><td>2</td><td>6</td><td>an error</td></tr>
 *   <tr><td>3 error cause</td><td>3</td><td>cutter error</td></tr>
 *   <tr><td>3</td><td>5</td><td>unrecoverable error</td></tr>
 *   <tr><td>3</td><td>6</td><td>auto-recoverable error (the head too hot, say)</td></tr>
 *   <tr><td>4 paper sensor</td><td>2, 3</td><td>paper near its end</td></tr>
 *   <tr><td>4</td><td>5, 6</td><td>paper out</td></tr>
 * </table>
 *
 * <p>Printers act on real-time commands as they receive them, inside image data too: raster
 * bytes that happen to read {@code 10 04 n} make the printer send a status byte in the middle
 * of a job. So the query first discards every byte already waiting on the input, and then,
 * once four bytes have come, waits {@link #SETTLE_MILLIS} more: if more bytes come (answers
 * to image data still on their way), the last four are the answers, since a printer answers
 * in the order it receives.
 *
 * <p>The input is read with blocking reads on a thread of its own (one per input, a daemon
 * that ends by itself once no query has wanted it for {@link #IDLE_MILLIS}), so that the wait
 * sees the end of the stream as soon as a read returns -1, whatever {@code available()} says,
 * and the time limit holds for an input that never answers. Stale bytes are those that come
 * before the queries go out: the query reads until the input has been quiet for
 * {@link #QUIET_MILLIS}, drops what came, then asks. A read still waiting when a query ends
 * stays with the next query on the same input, which drops what it brought as stale; an app
 * that reads the input itself after a query may so miss up to 64 bytes.
 * Immutable.
 */
public final class PrinterStatus {
  /** How the printer replied. */
  public enum Reply {
    /** Four status bytes: the flags say what they tell. */
    STATUS,
    /** Four bytes that are not ESC/POS status (see {@link #bytes()}); nothing is known. */
    NOT_STATUS,
    /** Fewer than four bytes within the time limit; nothing is known. */
    TIMEOUT,
    /** The input ended before four bytes came; nothing is known. */
    CLOSED
  }

  /** After the fourth byte, this long without another ends the wait. */
  public static final int SETTLE_MILLIS = 150;

  /** Before the queries go out, the input must have been quiet this long: what came is stale. */
  public static final int QUIET_MILLIS = 10;

  /** The longest the stale bytes are read for; an input that never stops is asked regardless. */
  static final int MAX_DRAIN_MILLIS = 200;

  /** A reader thread no query has wanted for this long ends (one in a read ends after it). */
  public static final int IDLE_MILLIS = 2000;

  /** Makes the reader threads; a test makes one fail to start. */
  static java.util.concurrent.ThreadFactory readers = r -> new Thread(r, "printer-status-reader");

  // One reader per input: two blocking reads on one stream would split its bytes.
  private static final Map<InputStream, Reader> READERS = new WeakHashMap<>();

  private static final byte[] QUERIES = {
    0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04
  };

  /** The bytes the query sends: {@code DLE EOT 1} to {@code DLE EOT 4}. */
  public static byte[] queries() {
    return QUERIES.clone();
  }

  private final Reply reply;
  private final byte[] bytes;
  private final int timeoutMillis;

  private PrinterStatus(Reply reply, byte[] bytes, int timeoutMillis) {
    this.reply = reply;
    this.bytes = bytes;
    this.timeoutMillis = timeoutMillis;
  }

  /**
   * Asks the four queries and waits up to {@code timeoutMillis} for the answers: {@link #ask}
   * then {@link Request#await}. Neither stream is closed.
   *
   * @throws InterruptedIOException if the thread is interrupted while waiting (its interrupt
   *     flag is set again)
   * @throws IOException if a stream fails
   */
  public static PrinterStatus query(InputStream in, OutputStream out, int timeoutMillis)
      throws IOException {
    checkTimeout(timeoutMillis);
    return ask(in, out).await(timeoutMillis);
  }

  /**
   * Reads and drops what the input brings until it has been quiet for {@link #QUIET_MILLIS}
   * (stale answers, at most {@link #MAX_DRAIN_MILLIS} of them), then writes and flushes the
   * four queries to {@code out}; the answers are for {@link Request#await}. For links that want
   * something done between the two (the desktop tool half-closes its TCP connection there). An
   * input that has ended is not asked: its request gives {@link Reply#CLOSED} at once.
   *
   * @throws IllegalStateException if another query on {@code in} is waiting for its answers
   * @throws InterruptedIOException if the thread is interrupted while the stale bytes are read
   *     (its interrupt flag is set again)
   * @throws IOException if a stream fails
   */
  public static Request ask(InputStream in, OutputStream out) throws IOException {
    Objects.requireNonNull(in, "in is null");
    Objects.requireNonNull(out, "out is null");
    Reader reader = Reader.claim(in);
    try {
      if (!reader.drain()) {
        out.write(QUERIES);
        out.flush();
      }
    } catch (IOException | RuntimeException e) {
      reader.release();
      throw e;
    }
    return new Request(reader);
  }

  /** Queries that have gone out; their answers to come. */
  public static final class Request {
    private final Reader reader;
    private boolean awaited;

    private Request(Reader reader) {
      this.reader = reader;
    }

    /**
     * Waits up to {@code timeoutMillis} (1 or more) for the answers. Once only: the answers are
     * read from the input.
     *
     * @throws InterruptedIOException if the thread is interrupted while waiting (its interrupt
     *     flag is set again)
     * @throws IOException if the input fails
     */
    public PrinterStatus await(int timeoutMillis) throws IOException {
      checkTimeout(timeoutMillis);
      if (awaited) throw new IllegalStateException("the answers were awaited already");
      awaited = true;
      try {
        return reader.answers(timeoutMillis);
      } finally {
        reader.release();
      }
    }
  }

  /**
   * The thread that reads an input: it reads while a query wants it, parks (not reading) when
   * none does, and ends at the input's end, at a failure, or after {@link #IDLE_MILLIS} parked.
   * Everything below is guarded by the reader's monitor.
   */
  private static final class Reader implements Runnable {
    private final InputStream in;
    private byte[] queue = new byte[64];
    private int queued;
    private boolean claimed; // a query owns the reader, from ask to the end of await
    private boolean wanted; // a query is reading: the thread may block in read
    private boolean inRead;
    private long readSince;
    private long lastArrival;
    private boolean ended;
    private IOException failure;
    private boolean gone; // the thread has finished; the reader is not used again

    /** Claimed by the query that makes it, before any other thread can see it. */
    private Reader(InputStream in) {
      this.in = in;
      this.claimed = true;
    }

    /** The input's reader, claimed for one query; a new one if it has none or its own is gone. */
    static Reader claim(InputStream in) {
      while (true) {
        Reader r;
        boolean fresh = false;
        synchronized (READERS) {
          r = READERS.get(in);
          if (r == null) {
            r = new Reader(in);
            READERS.put(in, r);
            fresh = true;
          }
        }
        if (fresh) {
          try {
            Thread t = readers.newThread(r);
            t.setDaemon(true);
            t.start();
          } catch (Throwable e) {
            synchronized (READERS) {
              READERS.remove(in, r);
            }
            throw e;
          }
          return r;
        }
        synchronized (r) {
          if (!r.gone) {
            if (r.claimed) {
              throw new IllegalStateException(
                  "another status query is waiting for its answers on this input");
            }
            r.claimed = true;
            return r;
          }
        }
        synchronized (READERS) {
          READERS.remove(in, r);
        }
      }
    }

    synchronized void release() {
      claimed = false;
      wanted = false;
      notifyAll();
    }

    /** Drops what comes until the input is quiet; true if it ended. */
    synchronized boolean drain() throws IOException {
      wanted = true;
      notifyAll();
      long start = System.nanoTime();
      try {
        while (true) {
          queued = 0;
          if (ended) return true;
          if (failure != null) throw new IOException(failure.getMessage(), failure);
          long now = System.nanoTime();
          if (now - start >= MAX_DRAIN_MILLIS * 1_000_000L) return false;
          // Quiet: the thread has been in a read that brought nothing for QUIET_MILLIS.
          long quietUntil = Math.max(readSince, lastArrival) + QUIET_MILLIS * 1_000_000L;
          if (inRead && now - quietUntil >= 0) return false;
          long wait = inRead ? quietUntil - now : QUIET_MILLIS * 1_000_000L;
          pause(wait, "while the printer's stale bytes were read");
        }
      } finally {
        // Until the answers are awaited the thread parks after its current read: what that
        // read brings stays queued for them.
        wanted = false;
      }
    }

    /** The answers: the last four bytes once they settle, the end, or the time limit. */
    synchronized PrinterStatus answers(int timeoutMillis) throws IOException {
      wanted = true;
      notifyAll();
      long start = System.nanoTime();
      long deadline = start + timeoutMillis * 1_000_000L;
      byte[] last = new byte[4]; // the last four bytes, oldest first
      int count = 0;
      long lastByte = start;
      while (true) {
        for (int i = 0; i < queued; i++) {
          System.arraycopy(last, 1, last, 0, 3);
          last[3] = queue[i];
        }
        if (queued > 0) lastByte = lastArrival;
        count += queued;
        queued = 0;
        if (ended) return ended(Reply.CLOSED, last, count, timeoutMillis);
        if (failure != null) throw new IOException(failure.getMessage(), failure);
        long now = System.nanoTime();
        // The time limit holds even for an input that never stops.
        if (now - deadline >= 0) break;
        long settled = lastByte + SETTLE_MILLIS * 1_000_000L;
        if (count >= 4 && now - settled >= 0) break;
        long until = count >= 4 && settled - deadline < 0 ? settled : deadline;
        pause(until - now, "while waiting for the printer's status");
      }
      return ended(Reply.TIMEOUT, last, count, timeoutMillis);
    }

    /** Waits on the monitor up to {@code nanos}; an interrupt is an InterruptedIOException. */
    private void pause(long nanos, String when) throws InterruptedIOException {
      try {
        TimeUnit.NANOSECONDS.timedWait(this, Math.max(1, nanos));
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
        throw new InterruptedIOException("interrupted " + when);
      }
    }

    @Override
    public void run() {
      byte[] buffer = new byte[64];
      while (true) {
        synchronized (this) {
          long parked = System.nanoTime();
          while (!wanted) {
            long left = parked + IDLE_MILLIS * 1_000_000L - System.nanoTime();
            if (left <= 0 && !claimed) {
              finish();
              return;
            }
            try {
              TimeUnit.NANOSECONDS.timedWait(this, Math.max(1, left));
            } catch (InterruptedException e) {
              // Nobody interrupts this thread but to stop it.
              finish();
              return;
            }
          }
          inRead = true;
          readSince = System.nanoTime();
        }
        int n;
        IOException failed = null;
        try {
          n = in.read(buffer, 0, buffer.length);
        } catch (IOException e) {
          n = 0;
          failed = e;
        } catch (RuntimeException e) {
          // A stream closed under its read (a closed selector, say) fails unchecked.
          n = 0;
          failed = new IOException(e.toString(), e);
        } catch (Error e) {
          // The query still ends, with the failure; the error goes on to the thread's handler.
          synchronized (this) {
            inRead = false;
            failure = new IOException("the input's read failed: " + e, e);
            finish();
          }
          throw e;
        }
        synchronized (this) {
          inRead = false;
          if (failed != null || n < 0) {
            failure = failed;
            ended = failed == null;
            finish();
            return;
          }
          if (queued + n > queue.length) {
            queue = Arrays.copyOf(queue, Math.max(2 * queue.length, queued + n));
          }
          System.arraycopy(buffer, 0, queue, queued, n);
          queued += n;
          lastArrival = System.nanoTime();
          notifyAll();
        }
      }
    }

    /** Under the monitor: no read will follow; the next query on the input gets a new reader. */
    private void finish() {
      gone = true;
      notifyAll();
      // The entry's value holds its key: a weak map keeps it until it is removed.
      synchronized (READERS) {
        READERS.remove(in, this);
      }
    }
  }

  /** The outcome once the wait ends: the four bytes decoded, or {@code otherwise}. */
  private static PrinterStatus ended(Reply otherwise, byte[] last, int count, int timeoutMillis) {
    if (count < 4) {
      return new PrinterStatus(
          otherwise, Arrays.copyOfRange(last, 4 - count, 4), timeoutMillis);
    }
    boolean valid = true;
    for (byte b : last) valid &= (b & 0x93) == 0x12;
    return new PrinterStatus(valid ? Reply.STATUS : Reply.NOT_STATUS, last, timeoutMillis);
  }

  static void checkTimeout(int timeoutMillis) {
    if (timeoutMillis < 1) {
      throw new IllegalArgumentException(
          "timeout of " + timeoutMillis + " ms; it must be 1 or more");
    }
  }

  /** How the printer replied; the flags below are all false unless {@link Reply#STATUS}. */
  public Reply reply() {
    return reply;
  }

  /**
   * The bytes the flags come from, the answers to n = 1 to 4 (fewer on {@link Reply#TIMEOUT}
   * and {@link Reply#CLOSED}: those that came); a copy.
   */
  public byte[] bytes() {
    return bytes.clone();
  }

  private boolean bit(int query, int mask) {
    return reply == Reply.STATUS && (bytes[query - 1] & mask) != 0;
  }

  /** The printer answered and is online (n = 1, bit 3 clear). */
  public boolean online() {
    return reply == Reply.STATUS && !bit(1, 0x08);
  }

  /** The printer answered and is offline (n = 1, bit 3). */
  public boolean offline() {
    return bit(1, 0x08);
  }

  /** The cover is open (n = 2, bit 2). */
  public boolean coverOpen() {
    return bit(2, 0x04);
  }

  /** The paper sensor sees the roll near its end (n = 4, bits 2 and 3; either counts). */
  public boolean paperNearEnd() {
    return bit(4, 0x0C);
  }

  /** No paper: the sensor's (n = 4, bits 5 and 6) or printing stopped at the paper end (n = 2, bit 5). */
  public boolean paperOut() {
    return bit(4, 0x60) || bit(2, 0x20);
  }

  /** The autocutter failed (n = 3, bit 3). */
  public boolean cutterError() {
    return bit(3, 0x08);
  }

  /** An error the printer cannot recover from by itself (n = 3, bit 5). */
  public boolean unrecoverableError() {
    return bit(3, 0x20);
  }

  /** An error that clears by itself, the head too hot, say (n = 3, bit 6). */
  public boolean autoRecoverableError() {
    return bit(3, 0x40);
  }

  /** Any error: the offline cause's error bit (n = 2, bit 6) or one of the three causes. */
  public boolean error() {
    return bit(2, 0x40) || bit(3, 0x68);
  }

  /** The printer answered and reports nothing that stops printing (paper near its end does not). */
  public boolean canPrint() {
    return reply == Reply.STATUS && problems().isEmpty();
  }

  private List<String> problems() {
    List<String> problems = new ArrayList<>();
    if (paperOut()) problems.add("paper out");
    if (coverOpen()) problems.add("cover open");
    if (cutterError()) problems.add("cutter error");
    if (unrecoverableError()) problems.add("unrecoverable error");
    if (autoRecoverableError()) problems.add("auto-recoverable error");
    if (error() && !bit(3, 0x68)) problems.add("error");
    if (offline() && problems.isEmpty()) problems.add("offline");
    return problems;
  }

  /**
   * What a user is told: {@code online}, {@code online, paper near its end}, the problems
   * ({@code paper out, cover open}), the bytes of an answer that is not status, or that no
   * answer came.
   */
  @Override
  public String toString() {
    switch (reply) {
      case STATUS: {
        List<String> problems = problems();
        String nearEnd = paperNearEnd() && !paperOut() ? ", paper near its end" : "";
        return (problems.isEmpty() ? "online" : String.join(", ", problems)) + nearEnd;
      }
      case NOT_STATUS:
        return "an answer that is not ESC/POS status:" + hex();
      case TIMEOUT:
        return String.format(Locale.ROOT, "no answer within %.1f s", timeoutMillis / 1000.0)
            + (bytes.length > 0 ? " (" + bytes.length + " of 4 bytes:" + hex() + ")" : "");
      default:
        return "the input ended before the answer"
            + (bytes.length > 0 ? " (" + bytes.length + " of 4 bytes:" + hex() + ")" : "");
    }
  }

  private String hex() {
    StringBuilder hex = new StringBuilder();
    for (byte b : bytes) hex.append(String.format(Locale.ROOT, " %02X", b & 0xFF));
    return hex.toString();
  }
}
