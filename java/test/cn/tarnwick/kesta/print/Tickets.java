package cn.tarnwick.kesta.print;

import java.util.Arrays;
import java.util.SplittableRandom;

/**
 * Pictures 576 dots wide as shops print them, drawn from a seed: a receipt (logo, lines of text,
 * a barcode, a QR-like block, paper between the blocks), a photo (shades all over, no white
 * row) and a label (a frame round everything, so no row is white).
 */
final class Tickets {
  static final int WIDTH = 576;

  private Tickets() {}

  static int[] white(int height) {
    int[] p = new int[WIDTH * height];
    Arrays.fill(p, 0xFFFFFFFF);
    return p;
  }

  static void box(int[] p, int x0, int y0, int w, int h, int argb) {
    for (int y = y0; y < y0 + h; y++) Arrays.fill(p, y * WIDTH + x0, y * WIDTH + x0 + w, argb);
  }

  /** Lines of "words": blocks 12 rows high with 8 rows of leading, from {@code top}. */
  static int text(int[] p, int top, int lines, SplittableRandom r) {
    int y = top;
    for (int line = 0; line < lines; line++, y += 20) {
      for (int x = 16; x < WIDTH - 60; ) {
        int w = 12 + r.nextInt(70);
        box(p, x, y + (r.nextInt(3) == 0 ? 2 : 0), Math.min(w, WIDTH - 16 - x), 10 + r.nextInt(3), 0xFF000000);
        x += w + 10;
      }
    }
    return y;
  }

  /** 576 × 800: logo, text, a barcode, a QR block, white paper between. */
  static int[] receipt() {
    int h = 800;
    int[] p = white(h);
    SplittableRandom r = new SplittableRandom(22);
    box(p, 208, 16, 160, 80, 0xFF000000); // logo
    box(p, 228, 36, 120, 40, 0xFFFFFFFF);
    int y = text(p, 130, 9, r) + 24;
    for (int x = 40; x < WIDTH - 40; x += 3 + r.nextInt(6)) box(p, x, y, 2 + r.nextInt(3), 90, 0xFF000000);
    y += 90 + 40;
    for (int my = 0; my < 25; my++) {
      for (int mx = 0; mx < 25; mx++) {
        if (r.nextBoolean()) box(p, 188 + 8 * mx, y + 8 * my, 8, 8, 0xFF000000);
      }
    }
    y += 200 + 30;
    text(p, y, 3, r);
    return p;
  }

  /** 576 × 670: smooth shades and grain everywhere; dithered, no row is white. */
  static int[] photo() {
    int h = 670;
    int[] p = new int[WIDTH * h];
    SplittableRandom r = new SplittableRandom(670);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < WIDTH; x++) {
        double v = 110 + 60 * Math.sin(x / 57.0) * Math.cos(y / 43.0) + (r.nextInt(41) - 20);
        int g = (int) Math.max(0, Math.min(235, v));
        p[y * WIDTH + x] = 0xFF000000 | g << 16 | g << 8 | g;
      }
    }
    return p;
  }

  /** 576 × 600: a frame round big letters and a barcode. */
  static int[] label() {
    int h = 600;
    int[] p = white(h);
    SplittableRandom r = new SplittableRandom(600);
    box(p, 0, 0, WIDTH, 6, 0xFF000000);
    box(p, 0, h - 6, WIDTH, 6, 0xFF000000);
    box(p, 0, 0, 6, h, 0xFF000000);
    box(p, WIDTH - 6, 0, 6, h, 0xFF000000);
    for (int x = 40; x < WIDTH - 80; x += 70) box(p, x, 40, 50, 120, 0xFF000000);
    text(p, 200, 6, r);
    for (int x = 40; x < WIDTH - 40; x += 3 + r.nextInt(6)) box(p, x, 360, 2 + r.nextInt(3), 160, 0xFF000000);
    return p;
  }

  static PrintJob job(int[] picture, PrinterProfile printer) {
    return PrintJob.builder(picture, WIDTH, picture.length / WIDTH).threshold(128).build(printer);
  }

  static PrintJob photoJob(PrinterProfile printer) {
    int[] p = photo();
    return PrintJob.builder(p, WIDTH, p.length / WIDTH).build(printer);
  }
}
