package cn.tarnwick.kesta.tool;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import cn.tarnwick.kesta.print.ImageOps;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class PicturesTest {
  @TempDir Path dir;

  @Test
  void transparencyIsPutOnWhite() {
    int[] p = {0x00000000, 0x00123456, 0xFF123456, 0x80000000, 0x80FF0000, 0x01000000};
    int[] on = ImageOps.composite(p, p.length, 1, 0xFFFFFF);
    String[] expected = {
      "FFFFFFFF", "FFFFFFFF", "FF123456", "FF7F7F7F", "FFFF7F7F", "FFFEFEFE"
    };
    for (int i = 0; i < p.length; i++) {
      assertEquals(expected[i], String.format("%08X", on[i]), "pixel " + i);
    }
  }

  @Test
  void aTransparentPngPrintsWhiteNotBlackAndABackgroundShowsThrough() throws Exception {
    // Fully transparent black: the dither reads green 0 and would print every dot.
    BufferedImage image = new BufferedImage(16, 4, BufferedImage.TYPE_INT_ARGB);
    Path file = dir.resolve("clear.png");
    ImageIO.write(image, "png", file.toFile());
    PrintStream quiet = new PrintStream(new ByteArrayOutputStream(), true, StandardCharsets.UTF_8);
    assertEquals(DotPrint.OK, DotPrint.run(new String[] {"--out", dir.toString(), file.toString()},
        quiet, quiet));
    for (byte b : Files.readAllBytes(dir.resolve("clear.bin"))) assertEquals((byte) 0xFF, b);
    assertEquals(DotPrint.OK, DotPrint.run(new String[] {"--out", dir.toString(), "--background",
        "000000", file.toString()}, quiet, quiet));
    for (byte b : Files.readAllBytes(dir.resolve("clear.bin"))) assertEquals((byte) 0x00, b);
  }

  @Test
  void scalingAveragesRatherThanSkipsPixels() {
    // One-pixel black and white stripes shrunk 8 times: mid-gray, not all black or all white.
    int[] stripes = new int[800 * 8];
    for (int i = 0; i < stripes.length; i++) stripes[i] = (i % 2 == 0) ? 0xFF000000 : 0xFFFFFFFF;
    int[] small = ImageOps.scale(stripes, 800, 8, 100, 1, 0xFFFFFF);
    for (int p : small) {
      int g = (p >> 8) & 0xFF;
      assertTrue(g > 90 && g < 165, "green " + g);
    }
  }

  @Test
  void unreadableFilesSayWhy() throws Exception {
    Exception missing =
        assertThrows(Pictures.UnreadableException.class, () -> Pictures.read(dir.resolve("no.png")));
    assertTrue(missing.getMessage().endsWith("no.png: no such file"), missing.getMessage());
    Path text = dir.resolve("notes.png");
    Files.writeString(text, "not a picture");
    Exception notPicture = assertThrows(Pictures.UnreadableException.class, () -> Pictures.read(text));
    assertTrue(notPicture.getMessage().contains("not a picture format"), notPicture.getMessage());
    Exception directory = assertThrows(Pictures.UnreadableException.class, () -> Pictures.read(dir));
    assertTrue(directory.getMessage().endsWith("is a directory"), directory.getMessage());
  }

  @Test
  void theBuiltInPictureHasTextTonesAndEdges() {
    Pictures.Picture p = BuiltInPicture.draw(384);
    assertEquals(384, p.width);
    assertEquals(480, p.height);
    int black = 0;
    int white = 0;
    int mid = 0;
    int translucent = 0;
    for (int v : p.pixels) {
      int g = (v >> 8) & 0xFF;
      if ((v >>> 24) < 255) translucent++;
      if (g < 40) black++;
      else if (g > 215) white++;
      else mid++;
    }
    int n = p.pixels.length;
    assertTrue(black > n / 50 && white > n / 4 && mid > n / 20,
        "black " + black + ", white " + white + ", mid " + mid);
    assertTrue(translucent > 0, "some alpha to composite");
    // Drawn the same on every run.
    assertEquals(java.util.Arrays.hashCode(p.pixels),
        java.util.Arrays.hashCode(BuiltInPicture.draw(384).pixels));
  }
}
