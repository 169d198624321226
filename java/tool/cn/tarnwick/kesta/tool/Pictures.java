package cn.tarnwick.kesta.tool;

import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.imageio.ImageIO;

/** Pictures as the library takes them: 0xAARRGGBB words, row after row. */
final class Pictures {
  private Pictures() {}

  /** A picture's words with its size. */
  static final class Picture {
    final int[] pixels;
    final int width;
    final int height;

    Picture(int[] pixels, int width, int height) {
      if ((long) width * height != pixels.length) {
        throw new IllegalArgumentException(
            pixels.length + " words for a " + width + " × " + height + " picture");
      }
      this.pixels = pixels;
      this.width = width;
      this.height = height;
    }

    Picture copy() {
      return new Picture(pixels.clone(), width, height);
    }
  }

  /** A picture file cannot be used; the message is meant for the user. */
  static final class UnreadableException extends Exception {
    private static final long serialVersionUID = 1L;

    UnreadableException(String message) {
      super(message);
    }
  }

  static Picture read(Path file) throws UnreadableException {
    if (!Files.exists(file)) throw new UnreadableException(file + ": no such file");
    if (Files.isDirectory(file)) throw new UnreadableException(file + ": is a directory");
    if (!Files.isReadable(file)) throw new UnreadableException(file + ": not readable");
    BufferedImage image;
    try {
      image = ImageIO.read(file.toFile());
    } catch (IOException | RuntimeException e) {
      throw new UnreadableException(
          file + ": cannot be read as a picture (" + e.getMessage() + ")");
    }
    if (image == null) {
      throw new UnreadableException(
          file + ": not a picture format this tool reads (PNG, JPEG, GIF, BMP)");
    }
    if ((long) image.getWidth() * image.getHeight() > Integer.MAX_VALUE) {
      throw new UnreadableException(file + ": too many pixels for one Java array");
    }
    return fromImage(image);
  }

  static Picture fromImage(BufferedImage image) {
    int w = image.getWidth();
    int h = image.getHeight();
    return new Picture(image.getRGB(0, 0, w, h, null, 0, w), w, h);
  }

  /**
   * Puts every pixel on opaque white: c' = (c·a + 255·(255 − a)) / 255, rounded. The dither
   * reads only the green channel, so a transparent pixel left as it is (often 0x00000000) would
   * print black.
   */
  static void compositeOnWhite(int[] pixels) {
    for (int i = 0; i < pixels.length; i++) {
      int p = pixels[i];
      int a = p >>> 24;
      if (a == 255) continue;
      int r = over((p >> 16) & 0xFF, a);
      int g = over((p >> 8) & 0xFF, a);
      int b = over(p & 0xFF, a);
      pixels[i] = 0xFF000000 | (r << 16) | (g << 8) | b;
    }
  }

  private static int over(int c, int a) {
    return (c * a + 255 * (255 - a) + 127) / 255;
  }

  /**
   * Scales an opaque picture to {@code width} columns, the height in proportion (at least 1).
   * Shrinking halves in bilinear steps first, so that every source pixel counts.
   */
  static Picture scaleToWidth(Picture picture, int width) {
    if (picture.width == width) return picture;
    int height = (int) Math.max(1, Math.round((double) picture.height * width / picture.width));
    BufferedImage image = toImage(picture);
    int w = picture.width;
    int h = picture.height;
    while (w / 2 >= width && h / 2 >= 1) {
      w /= 2;
      h = Math.max(1, h / 2);
      image = resize(image, w, h, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
    }
    Object hint =
        width > w
            ? RenderingHints.VALUE_INTERPOLATION_BICUBIC
            : RenderingHints.VALUE_INTERPOLATION_BILINEAR;
    return fromImage(resize(image, width, height, hint));
  }

  private static BufferedImage resize(BufferedImage from, int width, int height, Object hint) {
    BufferedImage to = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
    Graphics2D g = to.createGraphics();
    try {
      g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, hint);
      g.setRenderingHint(RenderingHints.KEY_RENDERING, RenderingHints.VALUE_RENDER_QUALITY);
      g.drawImage(from, 0, 0, width, height, null);
    } finally {
      g.dispose();
    }
    return to;
  }

  /** The picture as an opaque image: alpha is dropped (strokes and dither words have alpha 0). */
  static BufferedImage toImage(Picture picture) {
    BufferedImage image =
        new BufferedImage(picture.width, picture.height, BufferedImage.TYPE_INT_RGB);
    image.setRGB(0, 0, picture.width, picture.height, picture.pixels, 0, picture.width);
    return image;
  }

  static void writePng(BufferedImage image, Path file) {
    try {
      if (!ImageIO.write(image, "png", file.toFile())) {
        throw new IOException("no PNG writer");
      }
    } catch (IOException e) {
      throw new UncheckedIOException(file + ": cannot be written", e);
    }
  }
}
