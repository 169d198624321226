package cn.tarnwick.kesta.tool;

import cn.tarnwick.kesta.util.BitmapJniUtil;
import java.awt.image.BufferedImage;
import java.awt.image.WritableRaster;
import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * The packed raster that the library makes for the printer, and the files made from it. In the
 * packed bytes a set bit is a light dot (the library's convention, 1 = light); PBM and ESC/POS
 * take a set bit as a black dot, so their writers invert every byte. Nothing else is changed.
 */
final class PrintRaster {
  /** Most printers take at most this many rows in one GS v 0 image. */
  static final int MAX_BAND_ROWS = 256;

  static final byte[] ESC_INIT = {0x1B, 0x40};
  static final byte[] ESC_FEED = {0x1B, 0x64, 0x03};

  final int width; // picture columns
  final int paddedWidth; // dots per raster row, a multiple of 8
  final int height;
  final byte[] packed; // height rows of paddedWidth / 8 bytes, first dot in bit 7, 1 = light

  PrintRaster(int width, int paddedWidth, int height, byte[] packed) {
    if (paddedWidth % 8 != 0 || paddedWidth < width) {
      throw new IllegalArgumentException("padded width " + paddedWidth + " for width " + width);
    }
    if (packed.length != (long) height * (paddedWidth / 8)) {
      throw new IllegalArgumentException(packed.length + " packed bytes");
    }
    this.width = width;
    this.paddedWidth = paddedWidth;
    this.height = height;
    this.packed = packed;
  }

  static int defaultPaddedWidth(int width) {
    return (width + 7) / 8 * 8;
  }

  /** The print path: doDither, convertArgbToGrayscale, createRawMonochromeData. */
  static PrintRaster of(Pictures.Picture picture, int paddedWidth) {
    int w = picture.width;
    int h = picture.height;
    int[] bw = BitmapJniUtil.doDither(picture.pixels.clone(), w, h);
    byte[] dots = BitmapJniUtil.convertArgbToGrayscale(bw, w, h, paddedWidth);
    byte[] packed = BitmapJniUtil.createRawMonochromeData(dots, dots.length);
    // The result is as long as the dots; only its first eighth carries them.
    return new PrintRaster(w, paddedWidth, h, Arrays.copyOf(packed, dots.length / 8));
  }

  int rowBytes() {
    return paddedWidth / 8;
  }

  boolean light(int x, int y) {
    int b = packed[y * rowBytes() + x / 8];
    return (b & (0x80 >>> (x % 8))) != 0;
  }

  /** What the printer prints, dot for dot, drawn from the packed bits (padding included). */
  BufferedImage preview() {
    BufferedImage image = new BufferedImage(paddedWidth, height, BufferedImage.TYPE_BYTE_BINARY);
    WritableRaster raster = image.getRaster();
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < paddedWidth; x++) {
        raster.setSample(x, y, 0, light(x, y) ? 1 : 0); // palette: 0 black, 1 white
      }
    }
    return image;
  }

  /** PBM P4: a set bit is black, so every packed byte is inverted. */
  byte[] pbm() {
    byte[] header =
        ("P4\n# dotprint raster, 1 = black\n" + paddedWidth + " " + height + "\n")
            .getBytes(StandardCharsets.US_ASCII);
    byte[] out = Arrays.copyOf(header, header.length + packed.length);
    for (int i = 0; i < packed.length; i++) out[header.length + i] = (byte) ~packed[i];
    return out;
  }

  /** The default stream: GS v 0 in bands of {@link #MAX_BAND_ROWS} rows. */
  byte[] escpos() {
    return escpos("gs-v-0", 0);
  }

  /**
   * ESC/POS: ESC @, the image in the given format, then ESC d 3 to feed the paper past the tear
   * bar. {@code gs-v-0}: one GS v 0 image per band (1D 76 30 00 xL xH yL yH, x in bytes per row,
   * y in rows, then the rows with 1 = black), bands of {@code bandRows} (0: 256). {@code gs-l}:
   * per band GS ( L function 112 stores it (1D 28 4C pL pH 30 70 30 01 01 31 xL xH yL yH, then
   * the rows; pL + 256·pH = 10 + data ≤ 65535, so bands are cut to fit) and function 50 prints
   * it. {@code esc-star}: line spacing 24 dots (ESC 3 24), then per 24 rows ESC * 33 nL nH with
   * three bytes a column, top dot in bit 7, and LF; the last stripe is padded with white rows.
   */
  byte[] escpos(String format, int bandRows) {
    ByteArrayOutputStream out = new ByteArrayOutputStream(packed.length * 2 + 64);
    out.writeBytes(ESC_INIT);
    int rowBytes = rowBytes();
    switch (format) {
      case "gs-v-0":
        {
          int band = bandRows > 0 ? bandRows : MAX_BAND_ROWS;
          for (int top = 0; top < height; top += band) {
            int rows = Math.min(band, height - top);
            out.writeBytes(
                new byte[] {
                  0x1D, 0x76, 0x30, 0x00,
                  (byte) rowBytes, (byte) (rowBytes >> 8),
                  (byte) rows, (byte) (rows >> 8)
                });
            writeInverted(out, top, rows);
          }
          break;
        }
      case "gs-l":
        {
          int fit = (65535 - 10) / rowBytes;
          int band = Math.min(fit, bandRows > 0 ? bandRows : fit);
          for (int top = 0; top < height; top += band) {
            int rows = Math.min(band, height - top);
            int p = 10 + rows * rowBytes;
            out.writeBytes(
                new byte[] {
                  0x1D, 0x28, 0x4C, (byte) p, (byte) (p >> 8), 0x30, 0x70, 0x30, 0x01, 0x01, 0x31,
                  (byte) paddedWidth, (byte) (paddedWidth >> 8), (byte) rows, (byte) (rows >> 8)
                });
            writeInverted(out, top, rows);
            out.writeBytes(new byte[] {0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
          }
          break;
        }
      case "esc-star":
        out.writeBytes(new byte[] {0x1B, 0x33, 24});
        for (int top = 0; top < height; top += 24) {
          out.writeBytes(
              new byte[] {0x1B, 0x2A, 33, (byte) paddedWidth, (byte) (paddedWidth >> 8)});
          for (int x = 0; x < paddedWidth; x++) {
            for (int k = 0; k < 3; k++) {
              int v = 0;
              for (int bit = 0; bit < 8; bit++) {
                int y = top + k * 8 + bit;
                if (y < height && !light(x, y)) v |= 0x80 >>> bit;
              }
              out.write(v);
            }
          }
          out.write(0x0A);
        }
        out.writeBytes(new byte[] {0x1B, 0x32});
        break;
      default:
        throw new IllegalArgumentException("format " + format);
    }
    out.writeBytes(ESC_FEED);
    return out.toByteArray();
  }

  private void writeInverted(ByteArrayOutputStream out, int top, int rows) {
    int rowBytes = rowBytes();
    for (int i = top * rowBytes; i < (top + rows) * rowBytes; i++) out.write(~packed[i]);
  }
}
