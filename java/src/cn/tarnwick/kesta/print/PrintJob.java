package cn.tarnwick.kesta.print;

import cn.tarnwick.kesta.util.BitmapJniUtil;
import java.io.IOException;
import java.io.OutputStream;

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
 * {@code convertGray}; the tone curve; {@code doDither} or {@code convertSingle}; placement in
 * the head ({@link Builder#align}); {@code convertArgbToGrayscale} and
 * {@code createRawMonochromeData}, whose 1 = light bits become 1 = black. The caller's array is
 * never changed.
 */
public final class PrintJob {
  private final PrinterProfile printer;
  private final Raster raster;
  private final int pictureLeft;
  private final int pictureWidth;

  private PrintJob(PrinterProfile printer, Raster raster, int pictureLeft, int pictureWidth) {
    this.printer = printer;
    this.raster = raster;
    this.pictureLeft = pictureLeft;
    this.pictureWidth = pictureWidth;
  }

  /**
   * A job for the ARGB picture {@code pixels} (0xAARRGGBB, row after row, at least
   * {@code width × height} of them). The array is read by {@link Builder#build}, never changed,
   * and not kept by the job.
   */
  public static Builder builder(int[] pixels, int width, int height) {
    return new Builder(pixels, width, height);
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

  /** The whole ESC/POS job for the profile: {@code ESC @}, the image, feed, cut. */
  public byte[] escPos() {
    return EscPos.job(raster, printer);
  }

  /**
   * Encodes the job, then writes it to {@code out} in the profile's chunks and pauses; the
   * stream is flushed, not closed. Returns the bytes written.
   */
  public int writeTo(OutputStream out) throws IOException {
    if (out == null) throw new NullPointerException("out is null");
    byte[] bytes = escPos();
    ChunkedWriter.write(out, bytes, printer.chunkBytes(), printer.pauseMillis());
    return bytes.length;
  }

  /** The choices for one picture; each is checked when it is given, the size at build. */
  public static final class Builder {
    private final int[] pixels;
    private final int width;
    private final int height;
    private int background = 0xFFFFFF;
    private boolean enlarge;
    private Align align = Align.CENTER;
    private Enhancement enhancement;
    private int radius;
    private int maxGain;
    private Effect effect = Effect.NONE;
    private ToneCurve tone = ToneCurve.IDENTITY;
    private Halftone halftone = Halftone.DITHER;

    private Builder(int[] pixels, int width, int height) {
      ImageOps.checkPicture(pixels, width, height);
      this.pixels = pixels;
      this.width = width;
      this.height = height;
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

    /** Where a narrower picture sits in the head; {@link Align#CENTER} by default. */
    public Builder align(Align align) {
      if (align == null) throw new NullPointerException("align is null");
      this.align = align;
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
      if (effect == null) throw new NullPointerException("effect is null");
      this.effect = effect;
      return this;
    }

    /** The tone curve on the gray picture; {@link ToneCurve#IDENTITY} by default. */
    public Builder tone(ToneCurve tone) {
      if (tone == null) throw new NullPointerException("tone is null");
      this.tone = tone;
      return this;
    }

    /** {@link Halftone#DITHER} by default. */
    public Builder halftone(Halftone halftone) {
      if (halftone == null) throw new NullPointerException("halftone is null");
      this.halftone = halftone;
      return this;
    }

    /**
     * Prepares the dots for {@code printer}.
     *
     * @throws JobTooLongException before any work when the job has more rows than
     *     {@link PrinterProfile#maxRows()}
     */
    public PrintJob build(PrinterProfile printer) {
      if (printer == null) throw new NullPointerException("printer is null");
      int head = printer.headWidth();
      int w = width;
      long h = height;
      if (width > head || (enlarge && width < head)) {
        w = head;
        h = ImageOps.proportionalHeight(width, height, head);
      }
      if (h > printer.maxRows()) throw new JobTooLongException(h, printer.maxRows(), width, height, w);
      if ((long) head * h > Integer.MAX_VALUE - 8) {
        throw new IllegalArgumentException(
            "a job of " + head + " × " + h + " dots is more than an array holds");
      }
      int rows = (int) h;
      int[] p =
          w == width && rows == height
              ? ImageOps.composite(pixels, width, height, background)
              : ImageOps.scale(pixels, width, height, w, rows, background);
      if (enhancement != null) p = ImageOps.enhance(p, w, rows, enhancement, radius, maxGain);
      if (effect != Effect.NONE) p = ImageOps.effect(p, w, rows, effect);
      return new PrintJob(printer, dots(p, w, rows, head), align.left(w, head), w);
    }

    /** The print path on an owned picture (changed in place) of {@code w} ≤ head columns. */
    private Raster dots(int[] p, int w, int rows, int head) {
      BitmapJniUtil.convertGray(p, w, rows);
      tone.applyToGray(p, w * rows);
      if (halftone == Halftone.DITHER) {
        BitmapJniUtil.doDither(p, w, rows);
      } else {
        BitmapJniUtil.convertSingle(p, w, rows);
      }
      int left = align.left(w, head);
      int[] line = p;
      int lineWidth = w;
      if (left > 0) {
        // The library pads on the right only: a centred or right picture goes on a white head.
        line = new int[head * rows];
        java.util.Arrays.fill(line, 0x00FFFFFF);
        for (int y = 0; y < rows; y++) System.arraycopy(p, y * w, line, y * head + left, w);
        lineWidth = head;
      }
      int rowBytes = (head + 7) / 8;
      byte[] dots = BitmapJniUtil.convertArgbToGrayscale(line, lineWidth, rows, rowBytes * 8);
      byte[] packed = BitmapJniUtil.createRawMonochromeData(dots, dots.length);
      // The first length / 8 bytes carry the dots, 1 = light; the printer takes 1 = black.
      // The library pads every row with light dots, so the padding comes out white.
      byte[] bits = new byte[rowBytes * rows];
      for (int i = 0; i < bits.length; i++) bits[i] = (byte) ~packed[i];
      return Raster.own(head, rows, bits);
    }
  }
}
