package cn.tarnwick.kesta.print;

import java.util.Objects;

/**
 * The picture steps before the print path, on {@code int[]} ARGB pictures (0xAARRGGBB, row after
 * row, as {@code Bitmap.getPixels} gives them). Every method leaves its input array unchanged
 * and returns a new one.
 */
public final class ImageOps {
  /** Widest and tallest picture the area-averaging scaler takes: its column sums are 32-bit. */
  static final int MAX_SCALE_SIZE = Integer.MAX_VALUE / 255;

  private ImageOps() {}

  static void checkPicture(int[] pixels, int width, int height) {
    Objects.requireNonNull(pixels, "pixels is null");
    if (width < 1 || height < 1) {
      throw new IllegalArgumentException(
          "a picture is " + width + " × " + height + "; both sizes must be 1 or more");
    }
    if ((long) width * height > pixels.length) {
      throw new IllegalArgumentException(
          "pixels holds " + pixels.length + " elements but width × height is "
              + (long) width * height);
    }
  }

  /**
   * Every pixel put on the opaque colour {@code background} (0xRRGGBB; its alpha byte is
   * ignored): c' = (c·a + bg·(255 − a)) / 255, rounded to nearest. The library's print path reads
   * one channel and ignores alpha, so a transparent pixel (often 0x00000000) would print black.
   */
  public static int[] composite(int[] pixels, int width, int height, int background) {
    checkPicture(pixels, width, height);
    int[] out = java.util.Arrays.copyOf(pixels, width * height);
    overInPlace(out, out.length, background);
    return out;
  }

  /** floor(x / 255) for 0 ≤ x ≤ 65,152 (255·255 + 127), without a division; a test checks every x. */
  static int div255(int x) {
    return (x + 1 + (x >> 8)) >> 8;
  }

  /**
   * The one compositing formula: pixel {@code p} put on the opaque background whose red and blue
   * are {@code bgRB} (0xRR00BB) and green {@code bgG}, c' = (c·a + bg·(255 − a)) / 255 rounded to
   * nearest, <b>keeping p's alpha</b> (callers that sum rows read it afterwards; an opaque pixel
   * comes back unchanged). Red and blue travel together in one int, 16 bits each (c·a + bg·(255 −
   * a) + 127 ≤ 65,152 never carries), and {@link #div255} works on both lanes at once: small
   * enough for the JIT to inline and vectorise the loops around it.
   */
  static int over(int p, int bgRB, int bgG) {
    int a = p >>> 24;
    return (p & 0xFF000000) | overRB(p, a, bgRB) | overG(p, a, bgG) << 8;
  }

  /** {@link #over}'s red and blue, 0x00RR00BB, for pixel p of alpha a. */
  static int overRB(int p, int a, int bgRB) {
    int xrb = (p & 0xFF00FF) * a + bgRB * (255 - a) + 0x7F007F;
    return ((xrb + 0x10001 + ((xrb >>> 8) & 0xFF00FF)) >>> 8) & 0xFF00FF;
  }

  /** {@link #over}'s green, 0..255, for pixel p of alpha a. */
  static int overG(int p, int a, int bgG) {
    return div255(((p >>> 8) & 0xFF) * a + bgG * (255 - a) + 127);
  }

  /**
   * The first {@code count} pixels put on the background in place, made opaque, as
   * {@link #composite} says. (With three channels apart this loop does not vectorise and is six
   * times slower.)
   */
  static void overInPlace(int[] line, int count, int background) {
    overInPlace(line, 0, count, background);
  }

  /** {@link #overInPlace(int[], int, int)} on {@code line[from, from + count)}. */
  static void overInPlace(int[] line, int from, int count, int background) {
    int bgRB = background & 0xFF00FF;
    int bgG = (background >> 8) & 0xFF;
    for (int i = from, end = from + count; i < end; i++) {
      line[i] = 0xFF000000 | over(line[i], bgRB, bgG);
    }
  }

  /**
   * The height that keeps the picture's proportions at {@code newWidth} columns: height ×
   * newWidth / width rounded to nearest (halves up), at least 1.
   */
  static long proportionalHeight(int width, int height, int newWidth) {
    if (width < 1 || height < 1 || newWidth < 1) {
      throw new IllegalArgumentException(
          "a " + width + " × " + height + " picture at " + newWidth + " columns; all must be 1 or more");
    }
    long h = ((long) height * newWidth * 2 + width) / (2L * width);
    return Math.max(1, h);
  }

  /**
   * Composites onto {@code background} (as {@link #composite}) and scales to {@code newWidth} ×
   * {@code newHeight} by area averaging: every output pixel is the mean of the source area it
   * covers, each source pixel weighted by the part of it inside that area, rounded to nearest
   * (halves up) once at the end. Shrinking lets every source pixel count; enlarging blends the at
   * most two source pixels an output pixel covers per direction. Exact integer arithmetic; the
   * source is at most {@code Integer.MAX_VALUE / 255} pixels a side (32-bit column sums). A
   * source of 220,000 pixels or more is scaled in bands on up to 4 threads, as
   * {@link PrintJob.Builder#threads} says for its default, with the same result.
   *
   * @throws java.util.concurrent.CancellationException if the thread is interrupted while a
   *     picture that large is scaled (the interrupt flag set again)
   */
  public static int[] scale(
      int[] pixels, int width, int height, int newWidth, int newHeight, int background) {
    checkPicture(pixels, width, height);
    if (newWidth < 1 || newHeight < 1) {
      throw new IllegalArgumentException(
          "the scaled size is " + newWidth + " × " + newHeight + "; both must be 1 or more");
    }
    if ((long) newWidth * newHeight > Integer.MAX_VALUE - 8) {
      throw new IllegalArgumentException(
          "the scaled size " + newWidth + " × " + newHeight + " is more than an array holds");
    }
    if (width > MAX_SCALE_SIZE || height > MAX_SCALE_SIZE) {
      throw new IllegalArgumentException(
          "a " + width + " × " + height + " picture is beyond the scaler's " + MAX_SCALE_SIZE
              + " a side");
    }
    if (newWidth == width && newHeight == height) return composite(pixels, width, height, background);
    return new AreaScaler(width, height, newWidth, newHeight).run(pixels, background);
  }

  /**
   * The picture with its edges repeated outwards: {@code left}, {@code top}, {@code right} and
   * {@code bottom} more columns and rows, each a copy of the nearest edge pixel.
   */
  static int[] extend(int[] pixels, int width, int height, int left, int top, int right, int bottom) {
    int w = width + left + right;
    int h = height + top + bottom;
    int[] out = new int[w * h];
    for (int y = 0; y < h; y++) {
      int sy = Math.min(height - 1, Math.max(0, y - top));
      int src = sy * width;
      int dst = y * w;
      int first = pixels[src];
      int last = pixels[src + width - 1];
      for (int x = 0; x < left; x++) out[dst + x] = first;
      System.arraycopy(pixels, src, out, dst + left, width);
      for (int x = left + width; x < w; x++) out[dst + x] = last;
    }
    return out;
  }

  static int[] crop(int[] pixels, int width, int left, int top, int cropWidth, int cropHeight) {
    int[] out = new int[cropWidth * cropHeight];
    for (int y = 0; y < cropHeight; y++) {
      System.arraycopy(pixels, (top + y) * width + left, out, y * cropWidth, cropWidth);
    }
    return out;
  }

  /**
   * The library's enhancement over the whole picture. The library handles only positions whose
   * window fits with one pixel to spare on the right and bottom and leaves the rest as it was;
   * so the picture is first extended at its edges (by {@code radius} on the left and top,
   * {@code radius} + 1 on the right and bottom), enhanced, and cropped back: no unenhanced frame.
   * {@link Enhancement#TEXT} reads one channel, so it runs on the gray picture.
   *
   * @param radius the window's half side, 0 up to the picture's larger side (side 2 × radius +
   *     1); the extended picture is then at most (width + 2·side + 1) × (height + 2·side + 1)
   * @param maxGain the gain's upper limit, 1 or more (0 or less would print black)
   */
  public static int[] enhance(
      int[] pixels, int width, int height, Enhancement kind, int radius, int maxGain) {
    checkPicture(pixels, width, height);
    checkEnhancement(kind, radius, maxGain);
    checkRadius(radius, width, height);
    long w = (long) width + 2L * radius + 1;
    long h = (long) height + 2L * radius + 1;
    if (w * h > Integer.MAX_VALUE - 8) {
      throw new IllegalArgumentException(
          "radius " + radius + " extends a " + width + " × " + height + " picture to " + w
              + " × " + h + ", more than an array holds");
    }
    int ew = (int) w;
    int eh = (int) h;
    int[] src = extend(pixels, width, height, radius, radius, radius + 1, radius + 1);
    return crop(kind.apply(src, ew, eh, radius, maxGain), ew, radius, radius, width, height);
  }

  /**
   * A window wider than the picture's larger side sees nothing more of it, only more copies of
   * its edges, while the extended picture grows with the radius squared (a 100 × 100 picture at
   * radius 20,000 would take 6 GB): refused.
   */
  static void checkRadius(int radius, int width, int height) {
    int side = Math.max(width, height);
    if (radius > side) {
      throw new IllegalArgumentException(
          "radius " + radius + " is more than the picture's larger side (" + width + " × "
              + height + "); it must be at most " + side);
    }
  }

  static void checkEnhancement(Enhancement kind, int radius, int maxGain) {
    Objects.requireNonNull(kind, "kind is null");
    if (radius < 0) {
      throw new IllegalArgumentException("radius is " + radius + "; it must be 0 or more");
    }
    if (maxGain < 1) {
      throw new IllegalArgumentException(
          "maxGain is " + maxGain + "; it must be 1 or more (0 or less prints a black picture)");
    }
  }

  /**
   * The library's effect on a copy of the picture ({@link Effect#NONE}: a copy); the strokes are
   * made opaque, other alpha is as the library leaves it.
   */
  public static int[] effect(int[] pixels, int width, int height, Effect effect) {
    checkPicture(pixels, width, height);
    Objects.requireNonNull(effect, "effect is null");
    return effect.apply(java.util.Arrays.copyOf(pixels, width * height), width, height);
  }
}
