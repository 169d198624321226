package cn.tarnwick.kesta.util;

/**
 * Picture effects, local contrast enhancement and the dot printer's raster, in native code
 * ({@code libBmpJniUtil.so}).
 *
 * <p>Pictures are {@code int[]} arrays of 0xAARRGGBB words, row after row, as
 * {@code Bitmap.getPixels} and {@code BufferedImage.getRGB} give them. Every method returns a new
 * array; most also leave their result (or a stage of it) in the arrays passed in, as each method
 * says. Bad arguments throw before anything is read or changed: a null array
 * {@link NullPointerException}, a negative or overflowing size or a too short array
 * {@link IllegalArgumentException}. Calls on different arrays may run on different threads.
 *
 * <p>The print path: {@link #doDither}, then {@link #convertArgbToGrayscale}, then
 * {@link #createRawMonochromeData}. Along it 1 is a light dot and 0 a dark one.
 */
public final class BitmapJniUtil {
  static {
    System.loadLibrary("BmpJniUtil");
  }

  private BitmapJniUtil() {}

  /** Gray picture, alpha kept; {@code pixels} holds it too. */
  public static native int[] convertGray(int[] pixels, int width, int height);

  /**
   * Edge strokes of {@code pixels} (Sobel), bright on black when {@code brightStrokes}, dark on
   * white otherwise, as words level × 0x010101 with alpha 0. {@code strokes} holds the result,
   * {@code pixels} its own gray picture.
   */
  public static native int[] convertStrokeByArr(
      int[] pixels, int[] strokes, int width, int height, boolean brightStrokes);

  /** Gray relief (emboss); {@code pixels} holds it too. */
  public static native int[] convertRelief(int[] pixels, int width, int height);

  /** Black and white by red + green + blue &gt; 380; {@code pixels} holds it too. */
  public static native int[] convertSingle(int[] pixels, int width, int height);

  /**
   * Pencil sketch of {@code pixels} (the second array); {@code sketch} holds the result and
   * {@code pixels} the blurred inverse gray values (0..255).
   */
  public static native int[] convertSketch(int[] sketch, int[] pixels, int width, int height);

  /** Black and white by BT.709 brightness &gt; 126; {@code pixels} holds it too. */
  public static native int[] convertInk(int[] pixels, int width, int height);

  /** Colour negative, alpha kept; {@code pixels} holds it too. */
  public static native int[] convertNegative(int[] pixels, int width, int height);

  /**
   * Enhancement for photographed text (reads the blue channel); {@code dst} receives the
   * enhanced pixels, its border keeps what it held. {@code radius} must be 0 or more. Its window
   * mean and variance are divided by the window's pixel count twice, so the gain nearly always
   * reaches {@code maxGain} and the result is close to {@code maxGain} × value: a brightening
   * rather than a local contrast stretch (see docs/api.md).
   */
  public static native int[] wordEnhance(
      int[] src, int[] dst, int width, int height, int radius, int maxGain);

  /**
   * Local contrast per colour channel; {@code dst} receives the enhanced pixels, its border
   * keeps what it held. {@code radius} must be 0 or more.
   */
  public static native int[] ImageEnhance(
      int[] src, int[] dst, int width, int height, int radius, int maxGain);

  /**
   * Floyd–Steinberg dither of the green channel: 0x00FFFFFF white, 0x00000000 black;
   * {@code pixels} holds it too.
   */
  public static native int[] doDither(int[] pixels, int width, int height);

  /**
   * One dot byte per printer dot: 1 (light) where a word's lowest byte is above 127, else 0;
   * each row padded with 1 to {@code paddedWidth} (at least {@code width}).
   */
  public static native byte[] convertArgbToGrayscale(
      int[] pixels, int width, int height, int paddedWidth);

  /**
   * Packs {@code length} dot bytes eight to a byte, first dot in the top bit, a set bit for a dot
   * byte of 1. The result has {@code length} bytes; those after the first {@code length / 8}
   * are 0.
   */
  public static native byte[] createRawMonochromeData(byte[] dots, int length);
}
