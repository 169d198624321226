package cn.tarnwick.kesta.print;

import java.util.Arrays;
import java.util.Objects;

/**
 * ESC/POS commands for a {@link Raster}. Each method returns the bytes of its commands; a whole
 * job is {@link #job}. In every image command a set bit is a black dot.
 *
 * <ul>
 *   <li>{@code GS v 0}: {@code 1D 76 30 00 xL xH yL yH} then y rows of x bytes, per band;
 *   <li>{@code ESC *}: {@code ESC 3 24}, then per stripe of 24 rows {@code 1B 2A 21 nL nH} and n
 *       columns of 3 bytes (top dot in bit 7) and LF, then {@code ESC 2};
 *   <li>{@code GS ( L}: per band, function 112 {@code 1D 28 4C pL pH 30 70 30 01 01 31 xL xH yL
 *       yH} with x in dots, then the rows (pL + 256·pH = 10 + data ≤ 65,535), and function 50
 *       {@code 1D 28 4C 02 00 30 32} to print it.
 * </ul>
 *
 * <p>Around the image, as the profile asks: {@code ESC a n} (justification), {@code GS ( D}
 * function 20 (the real-time guard), {@code ESC d n} or {@code ESC J n} (feed), {@code GS V m}
 * or {@code GS V 65/66 n} (cut).
 */
public final class EscPos {
  /** Most data bytes one {@code GS ( L} function 112 command carries: 65,535 − 10. */
  public static final int MAX_GS_L_DATA = 65535 - 10;
  /** Rows in one {@code ESC *} stripe. */
  public static final int STRIPE_ROWS = 24;

  private static final byte[] INIT = {0x1B, 0x40};
  /** {@code ESC 3 24}: line spacing of one stripe, set before {@code ESC *} stripes. */
  static final byte[] STRIPE_SPACING = {0x1B, 0x33, STRIPE_ROWS};
  /** {@code ESC 2}: the default line spacing again, after them. */
  static final byte[] DEFAULT_SPACING = {0x1B, 0x32};
  private static final byte[] GS_L_PRINT = {0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32};

  private EscPos() {}

  /** {@code ESC @}: initialise the printer. */
  public static byte[] init() {
    return INIT.clone();
  }

  /** {@code ESC d n}: print and feed {@code lines} lines (0..255). */
  public static byte[] feed(int lines) {
    if (lines < 0 || lines > 255) {
      throw new IllegalArgumentException("feed of " + lines + " lines; it must be 0..255");
    }
    return new byte[] {0x1B, 0x64, (byte) lines};
  }

  /** {@code GS V 0} or {@code GS V 1}, {@code GS V 65 0} or {@code GS V 66 0}; nothing for {@link Cut#NONE}. */
  public static byte[] cut(Cut cut) {
    return Objects.requireNonNull(cut, "cut is null").bytes(0);
  }

  /** {@code ESC J n}: print and feed {@code dots} (0..65535) dot rows, one command per 255. */
  public static byte[] feedDots(int dots) {
    if (dots < 0 || dots > 65535) {
      throw new IllegalArgumentException("feed of " + dots + " dots; it must be 0..65535");
    }
    byte[] out = new byte[3 * ((dots + 254) / 255)];
    for (int i = 0, left = dots; left > 0; i += 3, left -= 255) {
      out[i] = 0x1B;
      out[i + 1] = 0x4A;
      out[i + 2] = (byte) Math.min(255, left);
    }
    return out;
  }

  /** {@code ESC a n}: justification of what follows, n = 0 left, 1 centre, 2 right. */
  static byte[] justification(Align align) {
    return new byte[] {0x1B, 0x61, (byte) align.justification()};
  }

  /**
   * {@code GS ( D} function 20, {@code 1D 28 44 05 00 14 01 b 02 b}: the real-time commands
   * {@code DLE DC4} fn 1 (pulse a drawer) and fn 2 (power off) disabled (b = 0) or enabled (1).
   */
  static byte[] realTimeDc4(boolean enabled) {
    int b = enabled ? 1 : 0;
    return new byte[] {0x1D, 0x28, 0x44, 0x05, 0x00, 0x14, 0x01, (byte) b, 0x02, (byte) b};
  }

  /** {@code GS v 0} images of at most {@code bandRows} rows each. */
  public static byte[] gsV0(Raster raster, int bandRows) {
    Objects.requireNonNull(raster, "raster is null");
    checkBandRows(bandRows);
    byte[] out = new byte[gsV0Size(raster, bandRows)];
    gsV0(raster, bandRows, 0, out, 0, null);
    return out;
  }

  /** {@code ESC *} 24-dot double-density stripes, line spacing set to 24 dots and reset. */
  public static byte[] escStar(Raster raster) {
    Objects.requireNonNull(raster, "raster is null");
    byte[] out = new byte[escStarSize(raster)];
    escStar(raster, 0, out, 0, null);
    return out;
  }

  /**
   * {@code GS ( L} store-and-print pairs, bands of at most {@code bandRows} rows and at most
   * {@link #MAX_GS_L_DATA} bytes.
   */
  public static byte[] gsL(Raster raster, int bandRows) {
    Objects.requireNonNull(raster, "raster is null");
    checkBandRows(bandRows);
    byte[] out = new byte[gsLSize(raster, bandRows)];
    gsL(raster, bandRows, 0, out, 0, null);
    return out;
  }

  /**
   * The whole job for {@code printer}: {@code ESC @}, the image in the profile's command and
   * bands, the feed and the cut; with the profile's real-time guard, {@code GS ( D} around the
   * image. The raster is sent whole, as wide as it is (the profile's justification needs the
   * picture's place in it, which {@link PrintJob#escPos} knows). Refuses a raster wider than the
   * profile's head.
   */
  public static byte[] job(Raster raster, PrinterProfile printer) {
    Objects.requireNonNull(raster, "raster is null");
    Objects.requireNonNull(printer, "printer is null");
    return encode(raster, null, printer).bytes;
  }

  /**
   * Where a job's bands end, and what the head has printed once each part of it is in: after
   * mark i (byte {@code pos[i] − 1}) the paper has moved {@code rows[i]} dot rows since the
   * start.
   * Marks fall after each printed row's last byte ({@code ESC *}: after each stripe), after each
   * {@code ESC J}, and at the job's end; what lies between two marks the head takes with the
   * later one. {@code ESC d} moves the paper by the line spacing, which is not known here: it
   * counts no rows.
   */
  static final class Marks {
    int[] pos = new int[64];
    int[] rows = new int[64];
    int count;
    int totalRows;
    int[] bandEnds = new int[8];
    int bands;

    void row(int at, int printed) {
      if (count == pos.length) {
        pos = Arrays.copyOf(pos, 2 * count);
        rows = Arrays.copyOf(rows, 2 * count);
      }
      totalRows += printed;
      pos[count] = at;
      rows[count++] = totalRows;
    }

    void bandEnd(int at) {
      if (bands == bandEnds.length) bandEnds = Arrays.copyOf(bandEnds, 2 * bands);
      bandEnds[bands++] = at;
    }
  }

  /** A job's bytes, where each image band ends in them, and its marks. */
  static final class Encoded {
    final byte[] bytes;
    final int[] bandEnds;
    final int[] markPos;
    final int[] markRows;
    /** Raster rows sent as feeds, not as image data. */
    final int fedRows;

    Encoded(byte[] bytes, Marks marks, int fedRows) {
      this.bytes = bytes;
      this.bandEnds = Arrays.copyOf(marks.bandEnds, marks.bands);
      this.markPos = Arrays.copyOf(marks.pos, marks.count);
      this.markRows = Arrays.copyOf(marks.rows, marks.count);
      this.fedRows = fedRows;
    }

    /** Dot rows the paper moves for the job (image and {@code ESC J}). */
    int paperRows() {
      return markRows.length == 0 ? 0 : markRows[markRows.length - 1];
    }

    /** The most bytes between two marks: the least a receive buffer must hold. */
    int largestStep() {
      int most = 0;
      for (int i = 0, from = 0; i < markPos.length; from = markPos[i++]) {
        most = Math.max(most, markPos[i] - from);
      }
      return most;
    }
  }

  /**
   * The job of {@link #job}, its image {@code image} placed by the printer as {@code justify}
   * says ({@code ESC a n} before it, {@code ESC a 0} after), or sent as it is (null).
   */
  static Encoded encode(Raster image, Align justify, PrinterProfile printer) {
    if (image.width() > printer.headWidth()) {
      throw new IllegalArgumentException(
          "a raster " + image.width() + " dots wide on a " + printer.headWidth() + "-dot head");
    }
    int flip = printer.lightBits() ? 0xFF : 0;
    RasterCommand command = printer.command();
    int band = printer.bandRows();
    int units = printer.feedUnitsPerRow();
    byte[] before = justify == null ? new byte[0] : justification(justify);
    byte[] after = justify == null ? new byte[0] : justification(Align.LEFT);
    byte[] guardOff = printer.realTimeGuard() ? realTimeDc4(false) : new byte[0];
    byte[] guardOn = printer.realTimeGuard() ? realTimeDc4(true) : new byte[0];
    byte[] lines = printer.feedDots() == 0 && printer.feedLines() > 0
        ? feed(printer.feedLines()) : new byte[0];
    byte[] cut = printer.cut().bytes(printer.cutFeed());
    byte[] modeOn = command.modeOn();
    byte[] modeOff = command.modeOff();
    int[][] pieces = printer.feedBlank() ? plan(image, command) : new int[][] {{0, image.height()}};
    Raster[] parts = new Raster[pieces.length];
    long size = (long) INIT.length + guardOff.length + before.length + after.length
        + guardOn.length + modeOn.length + modeOff.length + feedSize(printer.feedDots(), units)
        + lines.length + cut.length;
    int fed = 0;
    for (int k = 0; k < pieces.length; k++) {
      if (pieces[k][0] < 0) {
        size += feedSize(pieces[k][1], units);
        fed += pieces[k][1];
      } else {
        parts[k] = pieces.length == 1 ? image : image.rows(pieces[k][0], pieces[k][1]);
        size += command.rowsSize(parts[k], band);
      }
    }
    if (size > Integer.MAX_VALUE - 8) {
      throw new IllegalArgumentException("a job of " + size + " bytes is more than an array holds");
    }
    byte[] out = new byte[(int) size];
    Marks marks = new Marks();
    int pos = put(INIT, out, 0);
    pos = put(guardOff, out, pos);
    pos = put(before, out, pos);
    pos = put(modeOn, out, pos);
    for (int k = 0; k < pieces.length; k++) {
      pos = parts[k] == null ? feedRows(pieces[k][1], units, out, pos, marks)
          : command.writeRows(parts[k], band, flip, out, pos, marks);
    }
    pos = put(modeOff, out, pos);
    pos = put(after, out, pos);
    pos = put(guardOn, out, pos);
    pos = feedRows(printer.feedDots(), units, out, pos, marks);
    pos = put(lines, out, pos);
    pos = put(cut, out, pos);
    marks.row(pos, 0);
    return new Encoded(out, marks, fed);
  }

  /**
   * The image as pieces in order: {top, rows} of raster rows sent as images, {-1, rows} of white
   * rows fed. White runs of {@link PrinterProfile#MIN_FEED_ROWS} or more are fed; in
   * {@code ESC *} whole white stripes, each moving the paper a stripe's 24 rows as its LF does
   * (the last one too, so that the paper moves as far as without feeds).
   */
  static int[][] plan(Raster r, RasterCommand command) {
    int h = r.height();
    boolean stripes = command == RasterCommand.ESC_STAR;
    int unit = stripes ? STRIPE_ROWS : 1;
    int minUnits = stripes ? 1 : PrinterProfile.MIN_FEED_ROWS;
    int units = (h + unit - 1) / unit;
    java.util.List<int[]> pieces = new java.util.ArrayList<>();
    int top = 0;
    for (int i = 0; i < units; ) {
      if (!whiteUnit(r, i, unit)) {
        i++;
        continue;
      }
      int j = i;
      while (j < units && whiteUnit(r, j, unit)) j++;
      if (j - i >= minUnits) {
        if (i * unit > top) pieces.add(new int[] {top, i * unit - top});
        pieces.add(new int[] {-1, stripes ? (j - i) * STRIPE_ROWS : Math.min(h, j) - i});
        top = Math.min(h, j * unit);
      }
      i = j;
    }
    if (top < h) pieces.add(new int[] {top, h - top});
    return pieces.toArray(new int[0][]);
  }

  private static boolean whiteUnit(Raster r, int i, int unit) {
    for (int y = i * unit, end = Math.min(r.height(), y + unit); y < end; y++) {
      if (!r.whiteRow(y)) return false;
    }
    return true;
  }

  /** Most units one {@code ESC J} carries that are whole rows: 255, or 254 at 2 units a row. */
  private static int feedStep(int units) {
    return 255 / units * units;
  }

  static int feedSize(int rows, int units) {
    long total = (long) rows * units;
    return (int) (3 * ((total + feedStep(units) - 1) / feedStep(units)));
  }

  /** {@code ESC J} commands moving the paper {@code rows} dot rows, each noted in {@code marks}. */
  static int feedRows(int rows, int units, byte[] out, int pos, Marks marks) {
    int step = feedStep(units);
    for (long left = (long) rows * units; left > 0; left -= step) {
      int n = (int) Math.min(step, left);
      out[pos++] = 0x1B;
      out[pos++] = 0x4A;
      out[pos++] = (byte) n;
      if (marks != null) marks.row(pos, n / units);
    }
    return pos;
  }

  static void checkBandRows(int bandRows) {
    if (bandRows < 1 || bandRows > 65535) {
      throw new IllegalArgumentException("band of " + bandRows + " rows; it must be 1..65535");
    }
  }

  /** Rows of one {@code GS ( L} band: {@code bandRows}, fewer if the data would pass 65,525. */
  public static int gsLBandRows(int rowBytes, int bandRows) {
    checkBandRows(bandRows);
    if (rowBytes < 1) {
      throw new IllegalArgumentException("a row of " + rowBytes + " bytes; it must be 1 or more");
    }
    int fit = MAX_GS_L_DATA / rowBytes;
    if (fit < 1) {
      throw new IllegalArgumentException(
          "a row of " + rowBytes + " bytes is more than one GS ( L command carries ("
              + MAX_GS_L_DATA + ")");
    }
    return Math.min(bandRows, fit);
  }

  private static int put(byte[] part, byte[] out, int pos) {
    System.arraycopy(part, 0, out, pos, part.length);
    return pos + part.length;
  }

  static int bands(int rows, int bandRows) {
    return (int) (((long) rows + bandRows - 1) / bandRows);
  }

  private static int checkedSize(long size) {
    if (size > Integer.MAX_VALUE - 8) {
      throw new IllegalArgumentException("an image of " + size + " bytes is more than an array holds");
    }
    return (int) size;
  }

  static int gsV0Size(Raster r, int bandRows) {
    return checkedSize(8L * bands(r.height(), bandRows) + (long) r.height() * r.rowBytes());
  }

  static int escStarSize(Raster r) {
    long stripes = bands(r.height(), STRIPE_ROWS);
    return checkedSize(3 + stripes * (5 + 3L * r.width() + 1) + 2);
  }

  static int gsLSize(Raster r, int bandRows) {
    int rows = gsLBandRows(r.rowBytes(), bandRows);
    return checkedSize(22L * bands(r.height(), rows) + (long) r.height() * r.rowBytes());
  }

  /** Copies rows, each byte XOR {@code flip}. */
  private static void rows(byte[] bits, int from, byte[] out, int pos, int count, int flip) {
    if (flip == 0) {
      System.arraycopy(bits, from, out, pos, count);
    } else {
      for (int i = 0; i < count; i++) out[pos + i] = (byte) ~bits[from + i];
    }
  }

  static int gsV0(Raster r, int bandRows, int flip, byte[] out, int pos, Marks marks) {
    int rowBytes = r.rowBytes();
    byte[] bits = r.bits();
    for (int top = 0, k = 0; top < r.height(); top += bandRows, k++) {
      int rows = Math.min(bandRows, r.height() - top);
      out[pos] = 0x1D;
      out[pos + 1] = 0x76;
      out[pos + 2] = 0x30;
      out[pos + 3] = 0x00;
      out[pos + 4] = (byte) rowBytes;
      out[pos + 5] = (byte) (rowBytes >> 8);
      out[pos + 6] = (byte) rows;
      out[pos + 7] = (byte) (rows >> 8);
      pos += 8;
      rows(bits, top * rowBytes, out, pos, rows * rowBytes, flip);
      if (marks != null) {
        for (int y = 1; y <= rows; y++) marks.row(pos + y * rowBytes, 1);
      }
      pos += rows * rowBytes;
      if (marks != null) marks.bandEnd(pos);
    }
    return pos;
  }

  static int escStar(Raster r, int flip, byte[] out, int pos, Marks marks) {
    pos = put(STRIPE_SPACING, out, pos);
    pos = escStarStripes(r, flip, out, pos, marks);
    return put(DEFAULT_SPACING, out, pos);
  }

  /** The stripes alone, the line spacing set to 24 dots around them by the caller. */
  static int escStarStripes(Raster r, int flip, byte[] out, int pos, Marks marks) {
    int n = r.width();
    int rowBytes = r.rowBytes();
    byte[] bits = r.bits();
    for (int top = 0, s = 0; top < r.height(); top += STRIPE_ROWS, s++) {
      out[pos++] = 0x1B;
      out[pos++] = 0x2A;
      out[pos++] = 0x21;
      out[pos++] = (byte) n;
      out[pos++] = (byte) (n >> 8);
      // Column x of the stripe is 3 bytes at pos + 3x, rows top .. top + 23, top row in bit 7:
      // each 8 × 8 block of dots (8 rows of one row byte) is transposed in a long.
      int end = Math.min(STRIPE_ROWS, r.height() - top);
      for (int k = 0; k < 3 && 8 * k < end; k++) {
        int rows = Math.min(8, end - 8 * k);
        int row0 = (top + 8 * k) * rowBytes;
        for (int bx = 0; bx < rowBytes; bx++) {
          long block = 0;
          for (int dy = 0; dy < rows; dy++) {
            block |= (long) (bits[row0 + dy * rowBytes + bx] & 0xFF) << (56 - 8 * dy);
          }
          if (block == 0) continue;
          block = transpose8(block);
          int columns = Math.min(8, n - 8 * bx);
          int at = pos + 3 * 8 * bx + k;
          for (int c = 0; c < columns; c++) out[at + 3 * c] = (byte) (block >>> (56 - 8 * c));
        }
      }
      if (flip != 0) {
        for (int i = pos; i < pos + 3 * n; i++) out[i] = (byte) ~out[i];
      }
      pos += 3 * n;
      out[pos++] = 0x0A;
      if (marks != null) {
        marks.row(pos, STRIPE_ROWS);
        marks.bandEnd(pos);
      }
    }
    return pos;
  }

  /**
   * Transposes an 8 × 8 bit matrix, row i in byte 7 − i (row 0 the top byte), column j in bit
   * 7 − j of its byte: three rounds of swapping 1 × 1, 2 × 2 and 4 × 4 blocks across the
   * diagonal.
   */
  static long transpose8(long x) {
    long t = (x ^ (x >>> 7)) & 0x00AA00AA00AA00AAL;
    x ^= t ^ (t << 7);
    t = (x ^ (x >>> 14)) & 0x0000CCCC0000CCCCL;
    x ^= t ^ (t << 14);
    t = (x ^ (x >>> 28)) & 0x00000000F0F0F0F0L;
    x ^= t ^ (t << 28);
    return x;
  }

  static int gsL(Raster r, int bandRows, int flip, byte[] out, int pos, Marks marks) {
    int rowBytes = r.rowBytes();
    int band = gsLBandRows(rowBytes, bandRows);
    int x = r.width();
    byte[] bits = r.bits();
    for (int top = 0, k = 0; top < r.height(); top += band, k++) {
      int rows = Math.min(band, r.height() - top);
      int p = 10 + rows * rowBytes;
      byte[] head = {
        0x1D, 0x28, 0x4C, (byte) p, (byte) (p >> 8), 0x30, 0x70, 0x30, 0x01, 0x01, 0x31,
        (byte) x, (byte) (x >> 8), (byte) rows, (byte) (rows >> 8)
      };
      pos = put(head, out, pos);
      rows(bits, top * rowBytes, out, pos, rows * rowBytes, flip);
      // Stored rows print at function 50; the head is taken to print them as they come, as
      // GS v 0's, so that both commands pace alike.
      if (marks != null) {
        for (int y = 1; y <= rows; y++) marks.row(pos + y * rowBytes, 1);
      }
      pos += rows * rowBytes;
      pos = put(GS_L_PRINT, out, pos);
      if (marks != null) marks.bandEnd(pos);
    }
    return pos;
  }
}
