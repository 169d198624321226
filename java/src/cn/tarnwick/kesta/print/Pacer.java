package cn.tarnwick.kesta.print;

import java.util.Arrays;

/**
 * What a printer with a receive buffer of {@code buffer} bytes can take, from the writer's side:
 * the bytes written arrive at the link's rate (at once when it is not declared), the head takes
 * them at the print speed as their rows print (each {@link EscPos.Marks mark}'s bytes once its
 * rows are printed), and a write may go only when everything but the last {@code buffer} bytes
 * of it has been printed. The head is taken to be {@link #SLACK_NANOS} late: the writer's clock
 * and the moment the printer has a byte differ by the scheduling at both ends and the link's
 * latency. Times are {@link System#nanoTime()}s.
 */
final class Pacer {
  /** How late the head may be against the writer's model of it. */
  static final long SLACK_NANOS = 25_000_000L;

  private final int[] markPos;
  private final int[] markRows;
  private final int buffer;
  private final long rowNanos;
  private final double byteNanos;
  private final long[] printedAt; // for each mark whose bytes are all written: when its rows are
  private int known;
  private int written;
  private boolean started;
  private long arrivalEnd;
  private long headFree;

  Pacer(EscPos.Encoded job, PrinterProfile printer) {
    this.markPos = job.markPos;
    this.markRows = job.markRows;
    this.buffer = printer.receiveBuffer();
    // Rounded up: a head taken to be faster than it is could be overrun.
    long rowsPerSecond = (long) printer.printSpeed() * PrinterProfile.DOTS_PER_MM;
    this.rowNanos = (1_000_000_000L + rowsPerSecond - 1) / rowsPerSecond;
    this.byteNanos = printer.linkRate() > 0 ? 1e9 / printer.linkRate() : 0;
    this.printedAt = new long[markPos.length];
  }

  /** The most bytes {@link #fitsAt} can answer for: the job up to the buffer past the last mark written. */
  int most() {
    return (known == 0 ? 0 : markPos[known - 1]) + buffer;
  }

  /**
   * When bytes up to {@code end} (at most {@link #most()}) may be written: once every byte but
   * the last {@code buffer} of them is printed; {@link Long#MIN_VALUE} for at once.
   */
  long fitsAt(int end) {
    int gone = end - buffer;
    if (gone <= 0) return Long.MIN_VALUE;
    int i = Arrays.binarySearch(markPos, 0, known, gone);
    if (i < 0) i = -i - 1;
    if (i >= known) throw new IllegalStateException("bytes up to " + end + " are past what is known");
    return printedAt[i] + SLACK_NANOS;
  }

  /** {@code n} more bytes were written and flushed at {@code now}. */
  void wrote(int n, long now) {
    long start = started && arrivalEnd - now > 0 ? arrivalEnd : now;
    started = true;
    while (known < markPos.length && markPos[known] <= written + n) {
      long arrive = start + (long) Math.ceil((markPos[known] - written) * byteNanos);
      int rows = markRows[known] - (known == 0 ? 0 : markRows[known - 1]);
      long begin = known == 0 || arrive - headFree > 0 ? arrive : headFree;
      headFree = begin + rows * rowNanos;
      printedAt[known++] = headFree;
    }
    arrivalEnd = start + (long) Math.ceil(n * byteNanos);
    written += n;
  }
}
