package cn.tarnwick.kesta.print;

import java.util.Objects;

/**
 * A picture that an app hands over a band of rows at a time, so that a big picture never has
 * to be one {@code int[]} (48 MB at 12 megapixels): the job asks for the rows in order, each
 * once, from top to bottom, and keeps only a band of them (about 1 MB) while it scales. Each
 * build (and each {@code stages}) reads them again from the top.
 *
 * <pre>{@code
 * RowSource rows = (y, count, pixels) -> bitmap.getPixels(pixels, 0, width, 0, y, width, count);
 * PrintJob job = PrintJob.builder(width, height, rows).build(printer);
 * }</pre>
 *
 * <p>A source that can fall short (a decoder at the end of a truncated file, a stream that
 * ends) says how many rows it wrote through {@link #counted}; the layer then refuses a band it
 * did not fill, naming the first missing row, instead of printing blank paper for it.
 */
@FunctionalInterface
public interface RowSource {
  /**
   * Writes rows {@code y} to {@code y + count − 1} into {@code pixels}, ARGB (0xAARRGGBB), row
   * after row from index 0, {@code width} words a row (the picture's width given to the
   * builder). {@code pixels} holds at least {@code count × width} words; what it held before
   * is not to be read. An exception thrown here ends the build.
   */
  void fill(int y, int count, int[] pixels);

  /** A source that returns how many rows it wrote. */
  @FunctionalInterface
  interface Counted {
    /**
     * Writes rows {@code y} onwards into {@code pixels} as {@link RowSource#fill} does and
     * returns how many it wrote: {@code count}, or fewer when the picture has no more.
     */
    int fill(int y, int count, int[] pixels);
  }

  /**
   * {@code rows} as a source whose every band is checked: a band of fewer rows than asked (or a
   * count outside 0..asked) ends the build with an {@link IllegalStateException} naming the
   * first row not filled.
   *
   * <pre>{@code
   * RowSource rows = RowSource.counted((y, count, pixels) -> decoder.readRows(pixels, count));
   * }</pre>
   */
  static RowSource counted(Counted rows) {
    Objects.requireNonNull(rows, "rows is null");
    return (y, count, pixels) -> {
      int filled = rows.fill(y, count, pixels);
      if (filled == count) return;
      if (filled >= 0 && filled < count) {
        throw new IllegalStateException(
            "the row source filled " + filled + " of the " + count + " rows asked from row " + y
                + ": row " + (y + filled) + " is missing");
      }
      throw new IllegalStateException(
          "the row source says it filled " + filled + " rows when " + count
              + " were asked from row " + y + "; it must be 0.." + count);
    };
  }
}
