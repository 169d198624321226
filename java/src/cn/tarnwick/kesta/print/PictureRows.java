package cn.tarnwick.kesta.print;

import java.util.Objects;
import java.util.concurrent.Executor;

/**
 * A source picture as the job reads it: row by row, top to bottom. From an {@code int[]} laid
 * out as {@code Bitmap.getPixels} lays it out (row y at {@code offset + y × stride}), or from an
 * app's {@link RowSource}, of which only a band of rows is held at a time.
 */
abstract class PictureRows {
  /** Words a band of a {@link RowSource} holds, about 1 MB, unless one output row needs more. */
  static final int BAND_WORDS = 1 << 18;

  final int width;
  final int height;

  private PictureRows(int width, int height) {
    this.width = width;
    this.height = height;
  }

  /** Copies row {@code y} into {@code to[at, at + width)}. */
  abstract void copyRow(int y, int[] to, int at);

  /** The reader will ask for {@code rows} rows at once at most (those of one output row). */
  void reserve(int rows) {}

  /** Rows above {@code y} will not be asked for again. */
  void release(int y) {}

  /** A reader at the top of the picture: each build reads the rows again from the first. */
  PictureRows reading() {
    return this;
  }

  /** Whether rows may be copied from several threads at once, in any order. */
  boolean shareable() {
    return false;
  }

  /** The picture put on the background: width × height opaque words, a new array. */
  int[] composite(int background) {
    return composite(background, 0, null);
  }

  /**
   * Pixels a band of compositing is given at least: it reads and writes each word once, so a
   * thread pays for itself on far more pixels than a band of scaling.
   */
  static final long COMPOSITE_BAND_PIXELS = 1 << 20;

  /** {@link #composite(int)} in bands on the threads {@link AreaScaler#run} would use. */
  int[] composite(int background, int threads, Executor executor) {
    int[] out = new int[width * height];
    int bg = background & 0xFFFFFF;
    long pixels = (long) width * height;
    if (shareable() && pixels >= 2 * COMPOSITE_BAND_PIXELS) {
      PictureRows rows = this;
      int bands = RowBands.bands(RowBands.threads(threads), pixels, COMPOSITE_BAND_PIXELS, height);
      RowBands.run(height, bands, executor,
          (from, to, stop) -> {
            for (int y = from; y < to && !stop.stopped(); y++) {
              rows.copyRow(y, out, y * width);
              ImageOps.overInPlace(out, y * width, width, bg);
            }
          });
      return out;
    }
    PictureRows rows = reading();
    for (int y = 0; y < height; y++) {
      rows.release(y);
      rows.copyRow(y, out, y * width);
    }
    ImageOps.overInPlace(out, out.length, bg);
    return out;
  }

  /**
   * Composited and scaled to {@code newWidth} × {@code newHeight} (both 1 or more, their
   * product an array's size) by area averaging, as {@link ImageOps#scale} says.
   */
  int[] scale(int newWidth, int newHeight, int background) {
    return scale(newWidth, newHeight, background, 0, null);
  }

  /** {@link #scale(int, int, int)} on up to {@code threads} threads (0: automatic). */
  int[] scale(int newWidth, int newHeight, int background, int threads, Executor executor) {
    if (width > ImageOps.MAX_SCALE_SIZE || height > ImageOps.MAX_SCALE_SIZE) {
      throw new IllegalArgumentException(
          "a " + width + " × " + height + " picture is beyond the scaler's "
              + ImageOps.MAX_SCALE_SIZE + " a side");
    }
    if (newWidth == width && newHeight == height) return composite(background, threads, executor);
    return new AreaScaler(width, height, newWidth, newHeight)
        .run(reading(), background & 0xFFFFFF, threads, executor);
  }

  static void checkSize(int width, int height) {
    if (width < 1 || height < 1) {
      throw new IllegalArgumentException(
          "a picture is " + width + " × " + height + "; both sizes must be 1 or more");
    }
  }

  /** Row after row from index 0; the caller has checked the sizes. */
  static PictureRows of(int[] pixels, int width, int height) {
    return new Array(pixels, 0, width, width, height);
  }

  /**
   * Row y at {@code pixels[offset + y × stride]}, {@code |stride| ≥ width} (negative: the rows
   * bottom up), every row inside the array; each bad value is named.
   */
  static PictureRows of(int[] pixels, int offset, int stride, int width, int height) {
    Objects.requireNonNull(pixels, "pixels is null");
    checkSize(width, height);
    if (offset < 0) {
      throw new IllegalArgumentException("offset is " + offset + "; it must be 0 or more");
    }
    if (Math.abs((long) stride) < width) {
      throw new IllegalArgumentException(
          "stride is " + stride + " for a picture " + width + " wide; it must be at least "
              + width + " or at most -" + width);
    }
    long lastRow = offset + (long) (height - 1) * stride;
    if (lastRow < 0) {
      throw new IllegalArgumentException(
          "offset " + offset + " and stride " + stride + " put row " + (height - 1)
              + " at index " + lastRow + ", before the array's start");
    }
    long end = Math.max(offset, lastRow) + width;
    if (end > pixels.length) {
      throw new IllegalArgumentException(
          "offset " + offset + " and stride " + stride + " for " + width + " × " + height
              + " reach index " + (end - 1) + ", but pixels holds " + pixels.length
              + " elements");
    }
    return new Array(pixels, offset, stride, width, height);
  }

  /** The app's rows, asked for in order, each once, in bands of about {@link #BAND_WORDS}. */
  static PictureRows of(RowSource source, int width, int height) {
    Objects.requireNonNull(source, "rows is null");
    checkSize(width, height);
    return new Bands(source, width, height, Math.max(1, BAND_WORDS / width));
  }

  /** A band of {@code bandRows} rows (more when one output row needs more); for tests. */
  static PictureRows of(RowSource source, int width, int height, int bandRows) {
    return new Bands(source, width, height, bandRows);
  }

  private static final class Array extends PictureRows {
    private final int[] pixels;
    private final int offset;
    private final int stride;

    Array(int[] pixels, int offset, int stride, int width, int height) {
      super(width, height);
      this.pixels = pixels;
      this.offset = offset;
      this.stride = stride;
    }

    @Override
    void copyRow(int y, int[] to, int at) {
      System.arraycopy(pixels, offset + y * stride, to, at, width);
    }

    @Override
    boolean shareable() {
      return true;
    }
  }

  /**
   * Rows [first, first + count) of the app's picture, in {@code band}. When a row past them is
   * asked for, the rows still needed (from the last {@link #release}) move to the front and the
   * next rows are filled in after them.
   */
  private static final class Bands extends PictureRows {
    private final RowSource source;
    private final int askedBandRows;
    private int bandRows;
    private int[] band;
    private int[] fresh;
    private int first;
    private int count;
    private int keepFrom;

    Bands(RowSource source, int width, int height, int bandRows) {
      super(width, height);
      this.source = source;
      this.askedBandRows = bandRows;
      this.bandRows = Math.min(height, bandRows);
    }

    @Override
    PictureRows reading() {
      return new Bands(source, width, height, askedBandRows);
    }

    @Override
    void reserve(int rows) {
      if (band == null) bandRows = Math.max(bandRows, Math.min(height, rows));
    }

    @Override
    void release(int y) {
      keepFrom = Math.max(keepFrom, y);
    }

    @Override
    void copyRow(int y, int[] to, int at) {
      if (y < first) throw new IllegalStateException("row " + y + " was released");
      while (y >= first + count) next();
      System.arraycopy(band, (y - first) * width, to, at, width);
    }

    private void next() {
      if (band == null) band = new int[bandRows * width];
      int keep = Math.max(first, Math.min(keepFrom, first + count));
      int kept = first + count - keep;
      int from = first + count;
      int n = Math.min(bandRows - kept, height - from);
      if (n < 1) throw new IllegalStateException("row " + from + " is past the band or the picture");
      System.arraycopy(band, (keep - first) * width, band, 0, kept * width);
      if (kept == 0) {
        source.fill(from, n, band);
      } else {
        if (fresh == null) fresh = new int[bandRows * width];
        source.fill(from, n, fresh);
        System.arraycopy(fresh, 0, band, kept * width, n * width);
      }
      first = keep;
      count = kept + n;
    }
  }
}
