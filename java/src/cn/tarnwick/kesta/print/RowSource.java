package cn.tarnwick.kesta.print;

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
}
