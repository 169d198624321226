package cn.tarnwick.kesta.tool;

import cn.tarnwick.kesta.print.Raster;
import java.awt.image.BufferedImage;
import java.awt.image.WritableRaster;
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
    } catch (java.io.EOFException e) {
      throw new UnreadableException(file + ": truncated: the file ends inside the picture's data");
    } catch (IOException | RuntimeException e) {
      String why = e.getMessage() != null ? e.getMessage() : e.getClass().getSimpleName();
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

  /** The preview of a job (opaque black and white words) as a one-bit image. */
  static BufferedImage previewImage(int[] preview, int width, int height) {
    BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_BYTE_BINARY);
    WritableRaster raster = image.getRaster();
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        // Palette: 0 black, 1 white.
        raster.setSample(x, y, 0, (preview[y * width + x] & 0xFFFFFF) == 0 ? 0 : 1);
      }
    }
    return image;
  }

  /** PBM P4 of the raster: its rows as they are, a set bit black, padding included. */
  static byte[] pbm(Raster raster) {
    byte[] header =
        ("P4\n# dotprint raster, 1 = black\n" + raster.paddedWidth() + " " + raster.height()
                + "\n")
            .getBytes(java.nio.charset.StandardCharsets.US_ASCII);
    byte[] rows = raster.bytes();
    byte[] out = java.util.Arrays.copyOf(header, header.length + rows.length);
    System.arraycopy(rows, 0, out, header.length, rows.length);
    return out;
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
