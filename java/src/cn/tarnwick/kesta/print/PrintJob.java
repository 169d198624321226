package cn.tarnwick.kesta.print;

import cn.tarnwick.kesta.util.BitmapJniUtil;
import java.io.IOException;
import java.io.OutputStream;
import java.util.Arrays;
import java.util.Objects;

/**
 * A picture made ready for one printer: its dots ({@link #raster()}), what they look like
 * ({@link #preview()}) and the ESC/POS bytes that print them ({@link #escPos()},
 * {@link #writeTo}).
 *
 * <pre>{@code
 * PrinterProfile printer = PrinterProfile.builder(PrinterProfile.DOTS_58MM).build();
 * PrintJob job = PrintJob.builder(pixels, width, height).build(printer);  // ARGB, any size
 * int[] preview = job.preview();           // job.width() × job.height(), shown before printing
 * job.writeTo(socket.getOutputStream());   // ESC @, GS v 0 bands, feed
 * }</pre>
 *
 * <p>{@link Builder#build} runs, in this order: compositing onto the background (white) and
 * area-averaging scaling to the head (wider pictures are fitted, narrower ones kept unless
 * {@link Builder#enlarge}); the enhancement and the effect if asked for; the library's
 * {@code convertGray}; the tone curve; the halftone ({@link Halftone}); placement in
 * the head ({@link Builder#align}); {@code convertArgbToGrayscale} and
 * {@code createRawMonochromeData}, whose 1 = light bits become 1 = black. The caller's array is
 * never changed. {@link Builder#stages} gives the pictures between the steps as well (a preview
 * of the enhancement, say), computed by the same code as {@link Builder#build}.
 */
public final class PrintJob {
  private final PrinterProfile printer;
  private final Raster raster;
  private final int pictureLeft;
  private final int pictureWidth;
  private final Align justify; // null: the raster is sent as it is, head wide
  private final int sentLeft;
  private final int sentWidth;

  private PrintJob(PrinterProfile printer, Raster raster, int pictureLeft, int pictureWidth,
      Align justify, int sentLeft, int sentWidth) {
    this.printer = printer;
    this.raster = raster;
    this.pictureLeft = pictureLeft;
    this.pictureWidth = pictureWidth;
    this.justify = justify;
    this.sentLeft = sentLeft;
    this.sentWidth = sentWidth;
  }

  /**
   * A job for the ARGB picture {@code pixels} (0xAARRGGBB, row after row, at least
   * {@code width × height} of them). The array is read by {@link Builder#build}, never changed,
   * and not kept by the job.
   */
  public static Builder builder(int[] pixels, int width, int height) {
    ImageOps.checkPicture(pixels, width, height);
    return new Builder(PictureRows.of(pixels, width, height));
  }

  /**
   * A job for the picture in {@code pixels} as {@code Bitmap.getPixels(pixels, offset, stride,
   * x, y, width, height)} leaves it: row r at {@code offset + r × stride}, {@code width} words
   * each; {@code |stride| ≥ width} (a negative stride: the rows bottom up). Read as
   * {@link #builder(int[], int, int)} says.
   *
   * @throws IllegalArgumentException naming the offset, the stride or the size when a row would
   *     lie outside the array
   */
  public static Builder builder(int[] pixels, int offset, int stride, int width, int height) {
    return new Builder(PictureRows.of(pixels, offset, stride, width, height));
  }

  /**
   * A job for a picture the app hands over in bands of rows ({@link RowSource}), so that it
   * never has to be in memory whole: the rows are asked for by {@link Builder#build} (or the
   * first step of {@link Builder#stages}; each reads them again), in order, each once, and only
   * a band of them (about 1 MB, or the rows of one printed row if more) is held while the
   * picture is scaled. The source comes last, so that a lambda reads well there (and a Kotlin
   * one can trail).
   */
  public static Builder builder(int width, int height, RowSource rows) {
    return new Builder(PictureRows.of(rows, width, height));
  }

  public PrinterProfile printer() {
    return printer;
  }

  /** The dots, 1 = black, head width × rows. */
  public Raster raster() {
    return raster;
  }

  /** Head width in dots: the width of the raster and of the preview. */
  public int width() {
    return raster.width();
  }

  /** Dot rows. */
  public int height() {
    return raster.height();
  }

  /** The head column where the picture starts. */
  public int pictureLeft() {
    return pictureLeft;
  }

  /** The picture's width in dots as printed (after scaling). */
  public int pictureWidth() {
    return pictureWidth;
  }

  /** The dots that print, as opaque black and white ARGB words, head width × rows. */
  public int[] preview() {
    return raster.preview();
  }

  /**
   * The whole ESC/POS job for the profile: {@code ESC @}, the image, feed, cut; with a justifying
   * profile only the picture's own columns (whole bytes) between {@code ESC a n} and
   * {@code ESC a 0}.
   */
  public byte[] escPos() {
    return encoded().bytes;
  }

  private EscPos.Encoded encoded() {
    return encoded(printer);
  }

  private EscPos.Encoded encoded(PrinterProfile p) {
    if (justify == null) return EscPos.encode(raster, null, p);
    return EscPos.encode(raster.columns(sentLeft, sentWidth), justify, p);
  }

  /**
   * Dot rows the paper moves for the job: the image's rows (in {@code ESC *} whole stripes), the
   * white runs fed and an {@code ESC J} feed after it ({@code ESC d} lines are not counted:
   * their height is the printer's line spacing). At {@link PrinterProfile#printSpeed} mm/s and
   * {@value PrinterProfile#DOTS_PER_MM} rows a mm, the least time the head needs.
   */
  public int paperRows() {
    return encoded().paperRows();
  }

  /**
   * The smallest {@link PrinterProfile#receiveBuffer} a paced write of this job works with: the
   * most bytes the head must have at once to print one row ({@code ESC *}: one stripe), with the
   * commands before it.
   */
  public int leastReceiveBuffer() {
    return encoded().largestStep();
  }

  /**
   * Bytes the profile's {@link PrinterProfile#feedBlank white-run feeds} save: those of the job
   * without them less those of {@link #escPos()}; 0 when the profile feeds none.
   */
  public int bytesSavedByFeeds() {
    if (!printer.feedBlank()) return 0;
    return encoded(printer.toBuilder().feedBlank(false).build()).bytes.length
        - encoded().bytes.length;
  }

  /**
   * Encodes the job, then writes it to {@code out} in the profile's chunks and pauses, and
   * with a {@link PrinterProfile#bandPauseMillis band pause} waits after each band but the last,
   * the stream flushed first; the stream is flushed, not closed. Returns the bytes written.
   *
   * <p>A {@link PrinterProfile#paced() paced} profile's writes are at most a quarter of its
   * receive buffer (and at most its chunk), and each waits until the head can have printed
   * everything but the last buffer's worth of it, at the print speed, the bytes reaching the
   * printer at the link's rate: exactly as long as needed, the profile's own pauses kept.
   *
   * @throws IllegalArgumentException before anything is written when a paced profile's
   *     receive buffer is smaller than one printed row of the job (with its command)
   *
   * @throws java.io.InterruptedIOException if the thread is interrupted between chunks or during
   *     a pause (its interrupt flag set again); {@code bytesTransferred} says how much was
   *     written
   */
  public int writeTo(OutputStream out) throws IOException {
    return writeTo(out, NO_PROGRESS, ChunkedWriter.SLEEP);
  }

  /**
   * {@link #writeTo(OutputStream)}, telling {@code progress} after each chunk the bytes of the
   * job written so far and its total.
   */
  public int writeTo(OutputStream out, ChunkedWriter.Progress progress) throws IOException {
    Objects.requireNonNull(progress, "progress is null");
    return writeTo(out, progress, ChunkedWriter.SLEEP);
  }

  private static final ChunkedWriter.Progress NO_PROGRESS = (bytes, total) -> {};

  int writeTo(OutputStream out, ChunkedWriter.Pause pause) throws IOException {
    return writeTo(out, NO_PROGRESS, pause);
  }

  int writeTo(OutputStream out, ChunkedWriter.Progress progress, ChunkedWriter.Pause pause)
      throws IOException {
    Objects.requireNonNull(out, "out is null");
    EscPos.Encoded job = encoded();
    byte[] bytes = job.bytes;
    int chunk = printer.chunkBytes();
    int wait = printer.pauseMillis();
    int bandPause = printer.bandPauseMillis();
    if (printer.paced()) {
      writePaced(out, job, progress, pause);
      return bytes.length;
    }
    if (bandPause == 0 || job.bandEnds.length < 2) {
      ChunkedWriter.write(out, bytes, chunk, wait, progress, pause);
      return bytes.length;
    }
    // Band by band: the chunks restart with each band, and the pause after one follows its
    // flushed last chunk.
    int from = 0;
    for (int k = 0; k < job.bandEnds.length - 1; k++) {
      int to = job.bandEnds[k];
      writeBand(out, bytes, from, to, progress, pause);
      try {
        pause.pause(bandPause);
      } catch (InterruptedException e) {
        throw ChunkedWriter.interrupted(to, bytes.length);
      }
      from = to;
    }
    writeBand(out, bytes, from, bytes.length, progress, pause);
    return bytes.length;
  }

  /** The paced writer: see {@link #writeTo(OutputStream)}. */
  private void writePaced(OutputStream out, EscPos.Encoded job, ChunkedWriter.Progress progress,
      ChunkedWriter.Pause pause) throws IOException {
    byte[] bytes = job.bytes;
    int buffer = printer.receiveBuffer();
    int least = job.largestStep();
    if (least > buffer) {
      throw new IllegalArgumentException(
          "a receive buffer of " + buffer + " bytes holds less than one printed row of this job ("
              + least + " bytes in " + printer.command().label() + "); nothing was sent");
    }
    int step = Math.max(1, buffer / 4);
    if (printer.chunkBytes() > 0) step = Math.min(step, printer.chunkBytes());
    Pacer pacer = new Pacer(job, printer);
    boolean bandPauses = printer.bandPauseMillis() > 0;
    int band = 0;
    for (int pos = 0; pos < bytes.length; ) {
      int end = Math.min(bytes.length, Math.min(pos + step, pacer.most()));
      while (bandPauses && band < job.bandEnds.length && job.bandEnds[band] <= pos) band++;
      if (bandPauses && band < job.bandEnds.length) {
        end = Math.min(end, job.bandEnds[band]);
      }
      long at = pacer.fitsAt(end);
      try {
        if (Thread.currentThread().isInterrupted()) throw new InterruptedException();
        for (long left = at - System.nanoTime(); at != Long.MIN_VALUE && left > 0;
            left = at - System.nanoTime()) {
          Thread.sleep(left / 1_000_000, (int) (left % 1_000_000));
        }
      } catch (InterruptedException e) {
        throw ChunkedWriter.interrupted(pos, bytes.length);
      }
      out.write(bytes, pos, end - pos);
      out.flush();
      pacer.wrote(end - pos, System.nanoTime());
      progress.written(end, bytes.length);
      pos = end;
      if (pos == bytes.length) break;
      // As unpaced: after each band but the last.
      boolean bandEnded = bandPauses && band < job.bandEnds.length - 1
          && job.bandEnds[band] == pos;
      int wait = bandEnded ? printer.bandPauseMillis() : printer.pauseMillis();
      if (wait > 0) {
        try {
          pause.pause(wait);
        } catch (InterruptedException e) {
          throw ChunkedWriter.interrupted(pos, bytes.length);
        }
      }
    }
  }

  /** bytes[from, to) in the profile's chunks; progress and interrupts count from the job's start. */
  private void writeBand(OutputStream out, byte[] bytes, int from, int to,
      ChunkedWriter.Progress progress, ChunkedWriter.Pause pause) throws IOException {
    try {
      ChunkedWriter.write(out, Arrays.copyOfRange(bytes, from, to), printer.chunkBytes(),
          printer.pauseMillis(), (done, total) -> progress.written(from + done, bytes.length),
          pause);
    } catch (java.io.InterruptedIOException e) {
      int done = from + e.bytesTransferred;
      java.io.InterruptedIOException stop = new java.io.InterruptedIOException(
          "interrupted after " + done + " of " + bytes.length + " bytes");
      stop.bytesTransferred = done;
      throw stop;
    }
  }

  /** The choices for one picture; each is checked when it is given, the size at build. */
  public static final class Builder implements Cloneable {
    private final PictureRows source;
    private final int width;
    private final int height;
    private int background = 0xFFFFFF;
    private boolean enlarge;
    private int printWidth;
    private Align align = Align.CENTER;
    private Enhancement enhancement;
    private int radius;
    private int maxGain;
    private Effect effect = Effect.NONE;
    private ToneCurve tone = ToneCurve.IDENTITY;
    private Halftone halftone = Halftone.DITHER;
    private int threshold = Halftone.DEFAULT_THRESHOLD;
    private int threads;
    private java.util.concurrent.Executor executor;

    private Builder(PictureRows source) {
      this.source = source;
      this.width = source.width;
      this.height = source.height;
    }

    /**
     * The settings as they are now, for stages that later changes to this builder do not reach.
     * Every field is a value or an immutable object, so a shallow copy is a full one.
     */
    private Builder copy() {
      try {
        return (Builder) super.clone();
      } catch (CloneNotSupportedException e) {
        throw new AssertionError(e);
      }
    }

    /** The colour under transparent pixels, 0xRRGGBB (its alpha byte ignored); white by default. */
    public Builder background(int rgb) {
      this.background = rgb & 0xFFFFFF;
      return this;
    }

    /** Scale pictures narrower than the head up to its width; false by default (kept as they are). */
    public Builder enlarge(boolean enlarge) {
      this.enlarge = enlarge;
      return this;
    }

    /**
     * How many threads scaling a picture of 220,000 pixels or more (compositing one of 2²¹,
     * about 2.1 million) may use: 1 keeps everything on the calling thread; 0, the default,
     * takes {@code KESTA_THREADS} when it is set, else the cores; never more than 4, and no more
     * than one a 110,000 pixels (2²⁰ of compositing). Smaller pictures stay on the calling
     * thread.
     */
    public Builder threads(int threads) {
      if (threads < 0) {
        throw new IllegalArgumentException("threads is " + threads + "; it must be 0 or more");
      }
      this.threads = threads;
      return this;
    }

    /**
     * Run the bands of a large picture's compositing and scaling as tasks of {@code executor}
     * (the calling thread takes one band itself and any band no task has begun); null, the
     * default, starts threads of the layer's own for the job and ends them before the job is
     * returned. Bands an executor refuses are made on the calling thread.
     */
    public Builder executor(java.util.concurrent.Executor executor) {
      this.executor = executor;
      return this;
    }

    /**
     * Print the picture {@code dots} wide (1 up to the head's width, checked at build), scaled
     * with its proportions kept, whatever {@link #enlarge} says; by default its own width,
     * fitted to the head when wider.
     */
    public Builder width(int dots) {
      if (dots < 1 || dots > 65535) {
        throw new IllegalArgumentException("a print width of " + dots + " dots; it must be 1..65535");
      }
      this.printWidth = dots;
      return this;
    }

    /** Where a narrower picture sits in the head; {@link Align#CENTER} by default. */
    public Builder align(Align align) {
      this.align = Objects.requireNonNull(align, "align is null");
      return this;
    }

    /**
     * The library's enhancement after scaling, over the whole picture (no unenhanced frame; see
     * {@link ImageOps#enhance}); none by default.
     */
    public Builder enhance(Enhancement kind, int radius, int maxGain) {
      ImageOps.checkEnhancement(kind, radius, maxGain);
      this.enhancement = kind;
      this.radius = radius;
      this.maxGain = maxGain;
      return this;
    }

    /** The library's effect after the enhancement; {@link Effect#NONE} by default. */
    public Builder effect(Effect effect) {
      this.effect = Objects.requireNonNull(effect, "effect is null");
      return this;
    }

    /** The tone curve on the gray picture; {@link ToneCurve#IDENTITY} by default. */
    public Builder tone(ToneCurve tone) {
      this.tone = Objects.requireNonNull(tone, "tone is null");
      return this;
    }

    /** {@link Halftone#DITHER} by default. */
    public Builder halftone(Halftone halftone) {
      this.halftone = Objects.requireNonNull(halftone, "halftone is null");
      return this;
    }

    /**
     * {@link Halftone#THRESHOLD} at {@code level}, 0..256: gray below it prints black (0: no
     * dot black, 256: every dot); {@value Halftone#DEFAULT_THRESHOLD} by default.
     */
    public Builder threshold(int level) {
      if (level < 0 || level > 256) {
        throw new IllegalArgumentException("threshold level " + level + "; it must be 0..256");
      }
      this.halftone = Halftone.THRESHOLD;
      this.threshold = level;
      return this;
    }

    /**
     * Prepares the dots for {@code printer}.
     *
     * @throws JobTooLongException before any work when the job has more rows than
     *     {@link PrinterProfile#maxRows()}
     * @throws java.util.concurrent.CancellationException when the thread is interrupted while a
     *     picture of 220,000 pixels or more is scaled (2²¹ composited, when it is not
     *     scaled): every band has stopped
     *     before it is thrown, and the interrupt flag is set again
     */
    public PrintJob build(PrinterProfile printer) {
      return new Stages(this, printer, false).job();
    }

    /**
     * The same job step by step: the sizes are checked now (as {@link #build} does, before any
     * work), each picture step runs when it is first asked for, and its result is kept.
     *
     * @throws JobTooLongException when the job has more rows than {@link PrinterProfile#maxRows()}
     */
    public Stages stages(PrinterProfile printer) {
      return new Stages(copy(), printer, true);
    }
  }

  /**
   * The pictures a job goes through, in order: {@link #scaled} (composited onto the background
   * and scaled), {@link #enhanced}, {@link #picture} (after the effect: what the print path
   * takes), then {@link #job}. Each getter returns a copy, {@link #width()} × {@link #height()}
   * opaque ARGB words (the effects may leave other alpha, as {@link ImageOps#effect} says). The
   * caller's array is read when the first step runs, not before; one thread at a time.
   */
  public static final class Stages {
    private final Builder b;
    private final PrinterProfile printer;
    private final boolean keep;
    private final int w;
    private final int rows;
    // The results so far; with keep false each is dropped once the next is made.
    private int[] scaled;
    private int[] enhanced;
    private int[] picture;
    private PrintJob job;

    private Stages(Builder b, PrinterProfile printer, boolean keep) {
      this.b = b;
      this.printer = Objects.requireNonNull(printer, "printer is null");
      this.keep = keep;
      int head = printer.headWidth();
      int w = b.width;
      if (b.printWidth > 0) {
        if (b.printWidth > head) {
          throw new IllegalArgumentException(
              "a picture printed " + b.printWidth + " dots wide on a " + head + "-dot head");
        }
        w = b.printWidth;
      } else if (b.width > head || (b.enlarge && b.width < head)) {
        w = head;
      }
      long h = w == b.width ? b.height : ImageOps.proportionalHeight(b.width, b.height, w);
      if (h > printer.maxRows()) {
        throw new JobTooLongException(h, printer.maxRows(), b.width, b.height, w);
      }
      if ((long) head * h > Integer.MAX_VALUE - 8) {
        throw new IllegalArgumentException(
            "a job of " + head + " × " + h + " dots is more than an array holds");
      }
      this.w = w;
      this.rows = (int) h;
      if (b.enhancement != null) ImageOps.checkRadius(b.radius, w, rows);
    }

    /** The picture's width in dots as printed (after scaling). */
    public int width() {
      return w;
    }

    /** Its height in dot rows. */
    public int height() {
      return rows;
    }

    /** Composited onto the background and scaled to {@link #width()} × {@link #height()}. */
    public int[] scaled() {
      return scaledStep().clone();
    }

    /** After the enhancement; the scaled picture when none was asked for. */
    public int[] enhanced() {
      return enhancedStep().clone();
    }

    /** After the effect: the picture the print path takes. */
    public int[] picture() {
      return pictureStep().clone();
    }

    /** The job: the print path on {@link #picture()}. */
    public PrintJob job() {
      if (job == null) {
        int[] p = pictureStep();
        if (keep) {
          p = p.clone();
        } else {
          picture = null;
        }
        job = print(p);
      }
      return job;
    }

    private int[] scaledStep() {
      if (scaled == null) {
        scaled =
            w == b.width && rows == b.height
                ? b.source.composite(b.background, b.threads, b.executor)
                : b.source.scale(w, rows, b.background, b.threads, b.executor);
      }
      return scaled;
    }

    private int[] enhancedStep() {
      if (enhanced == null) {
        int[] p = scaledStep();
        if (b.enhancement != null) p = ImageOps.enhance(p, w, rows, b.enhancement, b.radius, b.maxGain);
        if (!keep) scaled = null;
        enhanced = p;
      }
      return enhanced;
    }

    private int[] pictureStep() {
      if (picture == null) {
        int[] p = enhancedStep();
        if (b.effect != Effect.NONE) p = b.effect.apply(keep ? p.clone() : p, w, rows);
        if (!keep) enhanced = null;
        picture = p;
      }
      return picture;
    }

    /** The print path on an owned picture (changed in place) of {@code w} ≤ head columns. */
    private PrintJob print(int[] p) {
      int head = printer.headWidth();
      BitmapJniUtil.convertGray(p, w, rows);
      b.tone.applyToGray(p, w * rows);
      b.halftone.apply(p, w, rows, b.threshold);
      // Justified, the printer places the columns sent (whole bytes, at most the head's):
      // they go where it puts them, the picture where the layer puts it in them, which for an
      // even head is the column the padded job gives it too.
      int rowBytes = (head + 7) / 8;
      int sent = Math.min((w + 7) / 8 * 8, rowBytes * 8);
      boolean justified = printer.justify() && sent < head;
      int sentLeft = justified ? b.align.left(sent, head) : 0;
      int left = justified ? sentLeft + b.align.left(w, sent) : b.align.left(w, head);
      int[] line = p;
      int lineWidth = w;
      if (left > 0) {
        // The library pads on the right only: a centred or right picture goes on a white head.
        line = new int[head * rows];
        Arrays.fill(line, 0x00FFFFFF);
        for (int y = 0; y < rows; y++) System.arraycopy(p, y * w, line, y * head + left, w);
        lineWidth = head;
      }
      byte[] dots = BitmapJniUtil.convertArgbToGrayscale(line, lineWidth, rows, rowBytes * 8);
      byte[] packed = BitmapJniUtil.createRawMonochromeData(dots, dots.length);
      // The first length / 8 bytes carry the dots, 1 = light; the printer takes 1 = black.
      // The library pads every row with light dots, so the padding comes out white.
      byte[] bits = new byte[rowBytes * rows];
      for (int i = 0; i < bits.length; i++) bits[i] = (byte) ~packed[i];
      return new PrintJob(printer, Raster.own(head, rows, bits), left, w,
          justified ? b.align : null, sentLeft, sent);
    }
  }
}
