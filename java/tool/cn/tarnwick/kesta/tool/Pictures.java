package cn.tarnwick.kesta.tool;

import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageIO;
import javax.imageio.ImageReader;
import javax.imageio.stream.ImageInputStream;
import javax.imageio.stream.MemoryCacheImageInputStream;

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

  /**
   * Reads a picture file whole. A file that decodes only in part (cut short, or with damaged
   * data) is refused rather than printed with a gray or garbled remainder: the decoder's warnings
   * count as errors, and a PNG's chunks are checked to its end, checksums included.
   */
  static Picture read(Path file) throws UnreadableException {
    if (!Files.exists(file)) throw new UnreadableException(file + ": no such file");
    if (Files.isDirectory(file)) throw new UnreadableException(file + ": is a directory");
    if (!Files.isReadable(file)) throw new UnreadableException(file + ": not readable");
    byte[] bytes;
    try {
      bytes = Files.readAllBytes(file);
    } catch (IOException | OutOfMemoryError e) {
      throw new UnreadableException(file + ": cannot be read (" + e.getMessage() + ")");
    }
    if (bytes.length == 0) throw new UnreadableException(file + ": is empty");
    if (startsWith(bytes, PNG_SIGNATURE)) checkPngChunks(file, bytes);
    BufferedImage image = decode(file, bytes);
    if ((long) image.getWidth() * image.getHeight() > Integer.MAX_VALUE) {
      throw new UnreadableException(file + ": too many pixels for one Java array");
    }
    return fromImage(image);
  }

  private static final byte[] PNG_SIGNATURE = {
    (byte) 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'
  };

  private static boolean startsWith(byte[] bytes, byte[] prefix) {
    if (bytes.length < prefix.length) return false;
    for (int i = 0; i < prefix.length; i++) {
      if (bytes[i] != prefix[i]) return false;
    }
    return true;
  }

  /** Walks the chunks from the signature to IEND: each must be whole and match its CRC. */
  private static void checkPngChunks(Path file, byte[] bytes) throws UnreadableException {
    int at = PNG_SIGNATURE.length;
    while (true) {
      if (bytes.length - at < 12) {
        throw new UnreadableException(
            file + ": truncated PNG: the file ends after " + bytes.length
                + " bytes, before its IEND chunk");
      }
      long length = readInt(bytes, at) & 0xFFFFFFFFL;
      String type = new String(bytes, at + 4, 4, java.nio.charset.StandardCharsets.ISO_8859_1);
      if (length > bytes.length - at - 12L) {
        throw new UnreadableException(
            file + ": truncated PNG: the " + type + " chunk at byte " + at + " needs "
                + length + " bytes of data and the file holds only " + (bytes.length - at - 8)
                + " more");
      }
      java.util.zip.CRC32 crc = new java.util.zip.CRC32();
      crc.update(bytes, at + 4, 4 + (int) length);
      int stored = readInt(bytes, at + 8 + (int) length);
      if ((int) crc.getValue() != stored) {
        throw new UnreadableException(
            file + ": damaged PNG: the " + type + " chunk at byte " + at
                + " does not match its checksum");
      }
      at += 12 + (int) length;
      if (type.equals("IEND")) return;
    }
  }

  private static int readInt(byte[] b, int at) {
    return (b[at] & 0xFF) << 24 | (b[at + 1] & 0xFF) << 16 | (b[at + 2] & 0xFF) << 8
        | (b[at + 3] & 0xFF);
  }

  private static BufferedImage decode(Path file, byte[] bytes) throws UnreadableException {
    try (ImageInputStream in = new MemoryCacheImageInputStream(new ByteArrayInputStream(bytes))) {
      Iterator<ImageReader> readers = ImageIO.getImageReaders(in);
      if (!readers.hasNext()) {
        throw new UnreadableException(
            file + ": not a picture format this tool reads (PNG, JPEG, GIF, BMP)");
      }
      ImageReader reader = readers.next();
      List<String> warnings = new ArrayList<>();
      reader.addIIOReadWarningListener((source, warning) -> warnings.add(warning));
      try {
        reader.setInput(in, true, true);
        BufferedImage image = reader.read(0);
        if (!warnings.isEmpty()) {
          // ImageIO fills what it could not decode with gray and carries on; printing that
          // would waste paper on a picture the user never had.
          throw new UnreadableException(
              file + ": truncated or damaged " + reader.getFormatName().toUpperCase(Locale.ROOT)
                  + ": " + String.join("; ", warnings));
        }
        return image;
      } finally {
        reader.dispose();
      }
    } catch (IOException | RuntimeException e) {
      String why = e.getMessage();
      if (e.getCause() != null && e.getCause().getMessage() != null) {
        why += ": " + e.getCause().getMessage();
      }
      throw new UnreadableException(file + ": cannot be read as a picture (" + why + ")");
    }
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

  /** The picture on white, {@code width} wide, at the left, in the centre or at the right. */
  static Picture place(Picture picture, int width, String align) {
    int left = align.equals("right") ? width - picture.width
        : align.equals("centre") ? (width - picture.width) / 2 : 0;
    int[] p = new int[width * picture.height];
    java.util.Arrays.fill(p, 0xFFFFFFFF);
    for (int y = 0; y < picture.height; y++) {
      System.arraycopy(picture.pixels, y * picture.width, p, y * width + left, picture.width);
    }
    return new Picture(p, width, picture.height);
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
