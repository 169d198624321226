package cn.tarnwick.kesta.bench;

/**
 * Frames shaped like those of {@code BitmapJniUtil} but with no filter: the same argument
 * checks, element buffers, result array and copy. What they cost is what the VM adds to a call.
 */
public final class NoopFrames {
  static {
    System.loadLibrary("KestaNoopFrames");
  }

  private NoopFrames() {}

  /** One picture, written back with mode 0 (convertSingle, doDither, ...). */
  public static native int[] inPlace(int[] pixels, int width, int height);

  /**
   * Two pictures (strokes, sketch, enhancements); the result comes from the second, the first
   * is written back only when {@code firstWritten}.
   */
  public static native int[] twoPictures(
      int[] first, int[] second, int width, int height, boolean firstWritten);

  /** int[] read, {@code length} bytes of heap scratch into the result (dot bytes). */
  public static native byte[] intsToBytes(int[] pixels, int count, int length);

  /** byte[] read, {@code length} bytes of heap scratch into the result (packing). */
  public static native byte[] bytesToBytes(byte[] dots, int length);

  /**
   * Median nanoseconds of the core filter {@code method} (numbered as in JniBench) alone, on
   * plain native buffers holding {@code pixels}; -1 when the filter could not run.
   */
  public static native double coreNanos(int method, int[] pixels, int width, int height, int reps);

  /** Breaks the local reference rule on purpose; see the JNI warning probe test. */
  public static native int overflowLocalRefs(int count);
}
