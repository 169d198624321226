package cn.tarnwick.kesta.tool;

import java.util.ArrayList;
import java.util.List;

/**
 * Reads an ESC/POS stream back into the dots a printer would print, written from the command
 * descriptions alone (not from the encoders): GS v 0 raster images, ESC * 24-dot column images
 * advanced by a line feed, and GS ( L graphics stored (function 112) and printed (function 50).
 * Anything else it does not know fails the read, so that a stray byte cannot pass unseen.
 */
final class EscPosReader {
  /** The printed dots, true = black, row after row, and what the stream ended with. */
  final List<boolean[]> rows = new ArrayList<>();
  int width = -1;
  int cuts;
  int feedLines;
  final List<String> commands = new ArrayList<>();

  private final byte[] s;
  private int at;
  private int lineSpacing = 30; // the power-on default of most printers, in dots
  private List<boolean[]> stored;

  private EscPosReader(byte[] stream) {
    this.s = stream;
  }

  static EscPosReader read(byte[] stream) {
    EscPosReader r = new EscPosReader(stream);
    r.run();
    return r;
  }

  private int u8() {
    if (at >= s.length) throw new AssertionError("stream ends inside a command at byte " + at);
    return s[at++] & 0xFF;
  }

  private int u16() {
    int lo = u8();
    return lo | u8() << 8;
  }

  private void expect(int... bytes) {
    for (int b : bytes) {
      int got = u8();
      if (got != b) {
        throw new AssertionError(
            String.format("byte %d: expected %02X, got %02X", at - 1, b, got));
      }
    }
  }

  private void setWidth(int dots) {
    if (width >= 0 && width != dots) {
      throw new AssertionError("image width changes from " + width + " to " + dots);
    }
    width = dots;
  }

  private void run() {
    while (at < s.length) {
      int start = at;
      int b = u8();
      if (b == 0x1B) {
        int c = u8();
        switch (c) {
          case 0x40: // ESC @
            commands.add("ESC @");
            break;
          case 0x33: // ESC 3 n: line spacing n dots
            lineSpacing = u8();
            commands.add("ESC 3");
            break;
          case 0x32: // ESC 2: default line spacing
            lineSpacing = 30;
            commands.add("ESC 2");
            break;
          case 0x64: // ESC d n: print and feed n lines
            feedLines += u8();
            commands.add("ESC d");
            break;
          case 0x4A: // ESC J n: print and feed n dots
            {
              int n = u8();
              commands.add("ESC J");
              advanceStripe(n);
              break;
            }
          case 0x2A: // ESC * m nL nH d...
            columns();
            break;
          default:
            throw new AssertionError(String.format("unknown ESC %02X at byte %d", c, start));
        }
      } else if (b == 0x1D) {
        int c = u8();
        if (c == 0x76) {
          rasterImage();
        } else if (c == 0x28) {
          expect(0x4C);
          graphics();
        } else if (c == 0x56) { // GS V m [n]
          int m = u8();
          if (m == 65 || m == 66) u8();
          cuts++;
          commands.add("GS V");
        } else {
          throw new AssertionError(String.format("unknown GS %02X at byte %d", c, start));
        }
      } else if (b == 0x0A) {
        commands.add("LF");
        advanceStripe(lineSpacing);
      } else {
        throw new AssertionError(String.format("stray byte %02X at %d", b, start));
      }
    }
    if (stripe != null) throw new AssertionError("a column image was never fed out");
  }

  private void rasterImage() {
    expect(0x30);
    int m = u8();
    if (m != 0) throw new AssertionError("GS v 0 mode " + m + ", not normal density");
    int x = u16();
    int y = u16();
    commands.add("GS v 0 " + y);
    setWidth(x * 8);
    for (int r = 0; r < y; r++) {
      boolean[] row = new boolean[x * 8];
      for (int i = 0; i < x; i++) {
        int v = u8();
        for (int k = 0; k < 8; k++) row[i * 8 + k] = (v & (0x80 >>> k)) != 0;
      }
      rows.add(row);
    }
  }

  // ESC * 33: 24-dot double density; each column is 3 bytes, top dot in bit 7 of the first.
  private boolean[][] stripe;

  private void columns() {
    int m = u8();
    if (m != 33) throw new AssertionError("ESC * mode " + m + ", not 33 (24-dot)");
    int n = u16();
    commands.add("ESC * " + n);
    if (stripe != null) throw new AssertionError("two column images on one line");
    setWidth(n);
    stripe = new boolean[24][n];
    for (int x = 0; x < n; x++) {
      for (int k = 0; k < 3; k++) {
        int v = u8();
        for (int bit = 0; bit < 8; bit++) stripe[k * 8 + bit][x] = (v & (0x80 >>> bit)) != 0;
      }
    }
  }

  private void advanceStripe(int dots) {
    if (stripe == null) {
      // Paper fed with nothing on it.
      for (int i = 0; i < dots; i++) rows.add(new boolean[Math.max(width, 0)]);
      return;
    }
    if (dots != 24) {
      throw new AssertionError("a 24-dot stripe fed by " + dots + " dots leaves gaps or overlaps");
    }
    for (boolean[] row : stripe) rows.add(row);
    stripe = null;
  }

  private void graphics() {
    int p = u16();
    int end = at + p;
    int m = u8();
    int fn = u8();
    if (m != 0x30) throw new AssertionError("GS ( L m = " + m);
    if (fn == 0x32) { // print the stored graphics
      if (p != 2) throw new AssertionError("GS ( L function 50 with p = " + p);
      if (stored == null) throw new AssertionError("GS ( L prints with nothing stored");
      rows.addAll(stored);
      stored = null;
      commands.add("GS ( L 50");
      return;
    }
    if (fn != 0x70) throw new AssertionError("GS ( L function " + fn);
    expect(0x30, 0x01, 0x01, 0x31); // monochrome, 1 × 1 scale, colour 1
    int x = u16();
    int y = u16();
    int rowBytes = (x + 7) / 8;
    if (p != 10 + rowBytes * y) throw new AssertionError("GS ( L p = " + p + " for " + x + " × " + y);
    if (p > 65535) throw new AssertionError("GS ( L p over 65535");
    commands.add("GS ( L 112 " + y);
    setWidth(x);
    stored = new ArrayList<>();
    for (int r = 0; r < y; r++) {
      boolean[] row = new boolean[x];
      for (int i = 0; i < rowBytes; i++) {
        int v = u8();
        for (int k = 0; k < 8 && i * 8 + k < x; k++) row[i * 8 + k] = (v & (0x80 >>> k)) != 0;
      }
      stored.add(row);
    }
    if (at != end) throw new AssertionError("GS ( L data does not end where p says");
  }
}
