package cn.tarnwick.kesta.print;

/** The benchmark's way in to the halftones alone, which the layer keeps to itself. */
public final class Halftones {
  private Halftones() {}

  /** {@code halftone} on the gray picture in place, at the default threshold level. */
  public static void apply(Halftone halftone, int[] gray, int width, int height) {
    halftone.apply(gray, width, height, Halftone.DEFAULT_THRESHOLD);
  }
}
