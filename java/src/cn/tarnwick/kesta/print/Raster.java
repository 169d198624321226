package cn.tarnwick.kesta.print;

import java.util.Arrays;
import java.util.Objects;

/**
 * The dots of a job: {@link #height()} rows of {@link #rowBytes()} bytes, the first dot of a
 * byte in bit 7, <b>a set bit a black dot</b> (what ESC/POS and PBM take). A row is
 * {@link #width()} dots (the print head) padded with white to a multiple of 8. Immutable.
 */
public final class Raster {
  private final int width;
  private final int height;
  private final int rowBytes;
  private final byte[] bits;

  private Raster(int width, int height, byte[] bits) {
    this.width = width;
    this.height = height;
    this.rowBytes = (width + 7) / 8;
    this.bits = bits;
  }

  /** Wraps rows made here; no copy. */
  static Raster own(int width, int height, byte[] bits) {
    return new Raster(width, height, bits);
  }

  /**
   * A raster from rows with 1 = black, {@code (width + 7) / 8} bytes each; copied. The padding
   * bits after {@code width} dots in each row must be 0 (white).
   */
  public static Raster ofBlackBits(int width, int height, byte[] rows) {
    Objects.requireNonNull(rows, "rows is null");
    if (width < 1 || height < 0) {
      throw new IllegalArgumentException(
          "a raster is " + width + " × " + height + "; width 1 or more, height 0 or more");
    }
    int rowBytes = (width + 7) / 8;
    if ((long) rowBytes * height != rows.length) {
      throw new IllegalArgumentException(
          rows.length + " bytes for " + height + " rows of " + rowBytes + " bytes ("
              + (long) rowBytes * height + ")");
    }
    int spare = rowBytes * 8 - width;
    if (spare > 0) {
      int mask = (1 << spare) - 1;
      for (int y = 0; y < height; y++) {
        if ((rows[y * rowBytes + rowBytes - 1] & mask) != 0) {
          throw new IllegalArgumentException(
              "row " + y + " has black dots in its padding after dot " + width);
        }
      }
    }
    return new Raster(width, height, rows.clone());
  }

  /** Dots per row that print: the print head's width. */
  public int width() {
    return width;
  }

  /** Dot rows. */
  public int height() {
    return height;
  }

  /** Bytes per row, {@code (width + 7) / 8}. */
  public int rowBytes() {
    return rowBytes;
  }

  /** Dots per row as sent, {@code rowBytes × 8}; the dots after {@link #width()} are white. */
  public int paddedWidth() {
    return rowBytes * 8;
  }

  public boolean isBlack(int x, int y) {
    if (x < 0 || x >= width || y < 0 || y >= height) {
      throw new IndexOutOfBoundsException(
          "dot (" + x + ", " + y + ") outside " + width + " × " + height);
    }
    return (bits[y * rowBytes + (x >> 3)] & (0x80 >>> (x & 7))) != 0;
  }

  /** The black dots, counted. */
  public long blackDots() {
    long n = 0;
    for (byte b : bits) n += Integer.bitCount(b & 0xFF);
    return n;
  }

  /** A copy of the rows, 1 = black. */
  public byte[] bytes() {
    return bits.clone();
  }

  /** A copy of the rows with 1 = light (the library's own convention; padding then 1 too). */
  public byte[] bytesOneIsLight() {
    byte[] out = new byte[bits.length];
    for (int i = 0; i < out.length; i++) out[i] = (byte) ~bits[i];
    return out;
  }

  /**
   * The dots of columns {@code left} .. {@code left + width − 1} as a raster of their own,
   * {@code width} a multiple of 8 within this one: what a justified job sends.
   */
  Raster columns(int left, int width) {
    int outBytes = width / 8;
    byte[] out = new byte[outBytes * height];
    int shift = left & 7;
    for (int y = 0; y < height; y++) {
      int src = y * rowBytes + (left >> 3);
      int end = (y + 1) * rowBytes;
      for (int j = 0; j < outBytes; j++, src++) {
        int hi = bits[src] & 0xFF;
        int lo = shift == 0 || src + 1 >= end ? 0 : bits[src + 1] & 0xFF;
        out[y * outBytes + j] = (byte) (hi << shift | lo >>> (8 - shift));
      }
    }
    return new Raster(width, height, out);
  }

  /** Rows {@code top} to {@code top + count − 1}, a copy. */
  Raster rows(int top, int count) {
    int rowBytes = rowBytes();
    return new Raster(width, count,
        Arrays.copyOfRange(bits, top * rowBytes, (top + count) * rowBytes));
  }

  /** True when row {@code y} has no black dot. */
  boolean whiteRow(int y) {
    int rowBytes = rowBytes();
    for (int i = y * rowBytes, end = i + rowBytes; i < end; i++) {
      if (bits[i] != 0) return false;
    }
    return true;
  }

  /** The rows without a copy, for the encoders. */
  byte[] bits() {
    return bits;
  }

  /** Same dots: the same width, height and rows. */
  @Override
  public boolean equals(Object o) {
    if (this == o) return true;
    if (!(o instanceof Raster)) return false;
    Raster r = (Raster) o;
    return width == r.width && height == r.height && Arrays.equals(bits, r.bits);
  }

  @Override
  public int hashCode() {
    return 31 * (31 * width + height) + Arrays.hashCode(bits);
  }

  /**
   * What prints, dot for dot: {@link #width()} × {@link #height()} opaque ARGB words,
   * 0xFF000000 black and 0xFFFFFFFF white, row after row (for {@code Bitmap.setPixels}).
   */
  public int[] preview() {
    int[] out = new int[width * height];
    for (int y = 0; y < height; y++) {
      int row = y * rowBytes;
      int o = y * width;
      for (int x = 0; x < width; x++) {
        int bit = (bits[row + (x >> 3)] >>> (7 - (x & 7))) & 1;
        out[o + x] = bit == 0 ? 0xFFFFFFFF : 0xFF000000;
      }
    }
    return out;
  }
}
