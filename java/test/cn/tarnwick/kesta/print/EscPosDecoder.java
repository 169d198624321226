package cn.tarnwick.kesta.print;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.List;

/**
 * Reads an ESC/POS job back into dots as a printer would, knowing only the command set (it
 * shares no code with the encoders): ESC @, GS v 0, ESC 3 / ESC 2 / ESC * / LF, GS ( L
 * functions 112 and 50, ESC d, GS V. Any other byte is an error, so that a stray byte cannot
 * pass unseen. The print layer's tests and the tool's tests both read jobs through it; it needs
 * java.base alone.
 */
public final class EscPosDecoder {
  /** One image command: which, its width in dots, its rows, and its parameter count if any. */
  public static final class Band {
    public final String command; // "GS v 0", "ESC *" or "GS ( L" (function 112)
    public final int widthDots;
    public final int rows;
    public final int parameterBytes; // pL + 256·pH of GS ( L, else -1

    Band(String command, int widthDots, int rows, int parameterBytes) {
      this.command = command;
      this.widthDots = widthDots;
      this.rows = rows;
      this.parameterBytes = parameterBytes;
    }
  }

  public final List<boolean[]> rows = new ArrayList<>(); // true = black, as printed
  public final List<Band> bands = new ArrayList<>();
  public int feedLines;
  public int cut = -1; // GS V m, -1 when none
  public int lineSpacing = -1; // ESC 3 n; restored to -1 by ESC 2
  public boolean startsWithInit; // ESC @ first
  public int initCount;

  private final byte[] s;
  private final boolean lightBits;
  private int i;
  private boolean[][] stored; // GS ( L graphics buffer

  private EscPosDecoder(byte[] s, boolean lightBits) {
    this.s = s;
    this.lightBits = lightBits;
  }

  /** Decodes {@code stream}; {@code lightBits}: the printer takes a set bit as a light dot. */
  public static EscPosDecoder decode(byte[] stream, boolean lightBits) {
    EscPosDecoder d = new EscPosDecoder(stream, lightBits);
    d.run();
    return d;
  }

  /** The bytes {@code values}, each cut to its low 8 bits: a stream written as in a command table. */
  public static byte[] bytes(int... values) {
    byte[] b = new byte[values.length];
    for (int i = 0; i < values.length; i++) b[i] = (byte) values[i];
    return b;
  }

  /** {@code parts} one after another. */
  public static byte[] concat(byte[]... parts) {
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    for (byte[] p : parts) out.writeBytes(p);
    return out.toByteArray();
  }

  private int u8() {
    if (i >= s.length) throw new IllegalStateException("stream ends inside a command at " + i);
    return s[i++] & 0xFF;
  }

  private int u16() {
    int lo = u8();
    return lo | u8() << 8;
  }

  private void expect(int... values) {
    for (int v : values) {
      int at = i;
      int got = u8();
      if (got != v) {
        throw new IllegalStateException(
            String.format("byte %d is 0x%02X, expected 0x%02X", at, got, v));
      }
    }
  }

  private boolean dot(int b, int bit) {
    return (((b >> (7 - bit)) & 1) == 1) != lightBits;
  }

  private void run() {
    startsWithInit = s.length >= 2 && s[0] == 0x1B && s[1] == 0x40;
    while (i < s.length) {
      int c = u8();
      if (c == 0x1D) {
        int f = u8();
        if (f == 0x76) {
          rasterImage();
        } else if (f == 0x28) {
          graphics();
        } else if (f == 0x56) {
          if (cut != -1) throw new IllegalStateException("two cuts");
          cut = u8();
        } else {
          throw new IllegalStateException("GS " + f + " at " + (i - 1));
        }
      } else if (c == 0x1B) {
        int f = u8();
        if (f == 0x40) {
          initCount++;
        } else if (f == 0x2A) {
          columns();
        } else if (f == 0x33) {
          lineSpacing = u8();
        } else if (f == 0x32) {
          lineSpacing = -1;
        } else if (f == 0x64) {
          feedLines += u8();
        } else {
          throw new IllegalStateException("ESC " + f + " at " + (i - 1));
        }
      } else {
        throw new IllegalStateException(String.format("byte 0x%02X at %d", c, i - 1));
      }
    }
    if (stored != null) throw new IllegalStateException("graphics stored but never printed");
  }

  private void rasterImage() {
    expect(0x30, 0x00);
    int x = u16();
    int y = u16();
    bands.add(new Band("GS v 0", 8 * x, y, -1));
    for (int r = 0; r < y; r++) {
      boolean[] row = new boolean[8 * x];
      for (int b = 0; b < x; b++) {
        int v = u8();
        for (int bit = 0; bit < 8; bit++) row[8 * b + bit] = dot(v, bit);
      }
      rows.add(row);
    }
  }

  private void columns() {
    if (lineSpacing != 24) throw new IllegalStateException("ESC * without 24-dot line spacing");
    expect(33);
    int n = u16();
    boolean[][] stripe = new boolean[24][n];
    for (int col = 0; col < n; col++) {
      for (int k = 0; k < 3; k++) {
        int v = u8();
        for (int bit = 0; bit < 8; bit++) stripe[8 * k + bit][col] = dot(v, bit);
      }
    }
    expect(0x0A); // the stripe prints and the paper moves 24 dots
    bands.add(new Band("ESC *", n, 24, -1));
    for (boolean[] row : stripe) rows.add(row);
  }

  private void graphics() {
    expect(0x4C);
    int p = u16();
    int start = i;
    expect(0x30);
    int fn = u8();
    if (fn == 50) {
      if (p != 2) throw new IllegalStateException("function 50 with p = " + p);
      if (stored == null) throw new IllegalStateException("print with nothing stored");
      for (boolean[] row : stored) rows.add(row);
      stored = null;
      return;
    }
    if (fn != 112) throw new IllegalStateException("GS ( L function " + fn);
    expect(0x30, 0x01, 0x01, 0x31);
    int x = u16();
    int y = u16();
    int rowBytes = (x + 7) / 8;
    if (p != 10 + rowBytes * y) {
      throw new IllegalStateException("p = " + p + " for " + x + " × " + y + " dots");
    }
    boolean[][] image = new boolean[y][x];
    for (int r = 0; r < y; r++) {
      for (int b = 0; b < rowBytes; b++) {
        int v = u8();
        for (int bit = 0; bit < 8; bit++) {
          int col = 8 * b + bit;
          if (col < x) {
            image[r][col] = dot(v, bit);
          } else if (dot(v, bit)) {
            throw new IllegalStateException("black dot in the padding of row " + r);
          }
        }
      }
    }
    if (i - start != p) throw new IllegalStateException("function 112 length");
    bands.add(new Band("GS ( L", x, y, p));
    stored = image;
  }
}
