package cn.tarnwick.kesta.tool;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.GradientPaint;
import java.awt.Graphics2D;
import java.awt.RadialGradientPaint;
import java.awt.RenderingHints;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Path2D;
import java.awt.image.BufferedImage;
import java.util.Map;
import java.util.Random;

/**
 * The test picture the tool prints when given none: a heading and lines of text drawn as
 * strokes (no fonts needed, so it looks the same on every machine), gray ramps and a shaded
 * ball that only a dither can print, hard-edged shapes and fine lines, and a half-transparent
 * disc that shows the compositing onto white.
 */
final class BuiltInPicture {
  private BuiltInPicture() {}

  // Glyphs on a 4 × 6 grid, each a list of polylines (x0,y0, x1,y1, ...).
  private static final Map<Character, int[][]> GLYPHS =
      Map.ofEntries(
          Map.entry('A', new int[][] {{0, 6, 2, 0, 4, 6}, {1, 3, 3, 3}}),
          Map.entry('D', new int[][] {{0, 0, 0, 6, 3, 6, 4, 4, 4, 2, 3, 0, 0, 0}}),
          Map.entry('E', new int[][] {{4, 0, 0, 0, 0, 6, 4, 6}, {0, 3, 3, 3}}),
          Map.entry('I', new int[][] {{2, 0, 2, 6}, {1, 0, 3, 0}, {1, 6, 3, 6}}),
          Map.entry('K', new int[][] {{0, 0, 0, 6}, {4, 0, 0, 4}, {1, 3, 4, 6}}),
          Map.entry('N', new int[][] {{0, 6, 0, 0, 4, 6, 4, 0}}),
          Map.entry('O', new int[][] {{1, 0, 3, 0, 4, 1, 4, 5, 3, 6, 1, 6, 0, 5, 0, 1, 1, 0}}),
          Map.entry('P', new int[][] {{0, 6, 0, 0, 3, 0, 4, 1, 4, 2, 3, 3, 0, 3}}),
          Map.entry('R', new int[][] {{0, 6, 0, 0, 3, 0, 4, 1, 4, 2, 3, 3, 0, 3}, {2, 3, 4, 6}}),
          Map.entry(
              'S', new int[][] {{4, 0, 1, 0, 0, 1, 0, 2, 1, 3, 3, 3, 4, 4, 4, 5, 3, 6, 0, 6}}),
          Map.entry('T', new int[][] {{0, 0, 4, 0}, {2, 0, 2, 6}}));

  static Pictures.Picture draw(int width) {
    int height = width * 5 / 4;
    BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
    Graphics2D g = image.createGraphics();
    try {
      g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
      g.setRenderingHint(RenderingHints.KEY_STROKE_CONTROL, RenderingHints.VALUE_STROKE_PURE);
      g.setColor(Color.WHITE);
      g.fillRect(0, 0, width, height);
      double u = width / 384.0; // every measure below is for 384 dots and scales with the width
      Random random = new Random(20240531L);

      text(g, "KESTA DOT PRINT", 12 * u, 10 * u, 3.8 * u, 2.6f * (float) u);
      g.setStroke(new BasicStroke((float) (2 * u)));
      g.drawLine((int) (12 * u), (int) (44 * u), (int) (width - 12 * u), (int) (44 * u));
      String letters = "ADEIKNOPRST";
      double y = 54 * u;
      for (int line = 0; line < 6; line++, y += 16 * u) {
        double x = 12 * u;
        while (true) {
          int length = 2 + random.nextInt(6);
          double wordWidth = length * 6 * 1.35 * u;
          if (x + wordWidth > width - 12 * u) break;
          StringBuilder word = new StringBuilder();
          for (int i = 0; i < length; i++) {
            word.append(letters.charAt(random.nextInt(letters.length())));
          }
          text(g, word.toString(), x, y, 1.35 * u, (float) (1.1 * u));
          x += wordWidth + 6 * u;
        }
      }

      // Ramps: colour and gray, for the dither's tones.
      int rampTop = (int) (156 * u);
      int rampHeight = (int) (26 * u);
      g.setPaint(new GradientPaint(0, 0, Color.BLACK, width, 0, Color.WHITE));
      g.fillRect(0, rampTop, width, rampHeight);
      g.setPaint(new GradientPaint(0, 0, new Color(200, 30, 30), width, 0, new Color(30, 60, 220)));
      g.fillRect(0, rampTop + rampHeight, width, rampHeight);

      // A shaded ball.
      float cx = (float) (100 * u);
      float cy = (float) (290 * u);
      float r = (float) (70 * u);
      g.setPaint(
          new RadialGradientPaint(
              cx - r / 3, cy - r / 3, r * 1.4f, new float[] {0f, 1f},
              new Color[] {Color.WHITE, new Color(20, 20, 20)}));
      g.fill(new Ellipse2D.Float(cx - r, cy - r, 2 * r, 2 * r));

      // Hard shapes: a triangle, a checkerboard, fine lines of growing width.
      g.setColor(Color.BLACK);
      Path2D triangle = new Path2D.Double();
      triangle.moveTo(200 * u, 360 * u);
      triangle.lineTo(260 * u, 240 * u);
      triangle.lineTo(320 * u, 360 * u);
      triangle.closePath();
      g.fill(triangle);
      int cell = Math.max(1, (int) (8 * u));
      for (int j = 0; j < 6; j++) {
        for (int i = 0; i < 10; i++) {
          if ((i + j) % 2 == 0) {
            g.fillRect((int) (200 * u) + i * cell, (int) (378 * u) + j * cell, cell, cell);
          }
        }
      }
      for (int i = 0; i < 8; i++) {
        g.setStroke(new BasicStroke((float) ((0.5 + i * 0.5) * u)));
        int x = (int) ((20 + i * 12) * u);
        g.drawLine(x, (int) (380 * u), x + (int) (30 * u), (int) (450 * u));
      }

      // Half-transparent disc over the ramps: alpha that the tool must put on white.
      g.setComposite(java.awt.AlphaComposite.Src);
      g.setColor(new Color(0, 0, 0, 90));
      g.fill(new Ellipse2D.Double(280 * u, 140 * u, 80 * u, 80 * u));
    } finally {
      g.dispose();
    }
    return Pictures.fromImage(image);
  }

  private static void text(Graphics2D g, String s, double x, double y, double scale, float pen) {
    g.setColor(Color.BLACK);
    g.setStroke(new BasicStroke(pen, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
    for (int i = 0; i < s.length(); i++) {
      int[][] glyph = GLYPHS.get(s.charAt(i));
      double gx = x + i * 6 * scale;
      if (glyph == null) continue; // a space
      for (int[] line : glyph) {
        Path2D path = new Path2D.Double();
        path.moveTo(gx + line[0] * scale, y + line[1] * scale);
        for (int k = 2; k < line.length; k += 2) {
          path.lineTo(gx + line[k] * scale, y + line[k + 1] * scale);
        }
        g.draw(path);
      }
    }
  }
}
