package cn.tarnwick.kesta.print;

import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.List;

/**
 * Reads an ESC/POS job back into dots as a printer would, knowing only the command set (it
 * shares no code with the encoders): ESC @, GS v 0, ESC 3 / ESC 2 / ESC * / LF, GS ( L
 * functions 112 and 50, ESC d, ESC J, ESC a, GS ( D function 20, GS V m and GS V 65/66 n. Any
 * other byte is an error, so that a stray byte cannot pass unseen. Given the head's width, it
 * places every image row in the head as the justification (ESC a) in force says. The print layer's tests and the tool's tests both read jobs through it; it needs
 * java.base alone.
 */
public final class EscPosDecoder {
  /** One image command: which, its width in dots, its rows, and its parameter count if any. */
  public static final class Band {
    public final String command; // "GS v 0", "ESC *" or "GS ( L" (function 112)
    public final int widthDots;
    public final int rows;
    public final int parameterBytes; // pL + 256·pH of GS ( L, else -1
    public final int start; // the command's first byte in the stream
    public final int end; // the byte after its data
    public final int justification; // ESC a in force: 0 left, 1 centre, 2 right
    public final boolean realTimeDc4Off; // DLE DC4 fn 1 and fn 2 both disabled by GS ( D

    Band(String command, int widthDots, int rows, int parameterBytes, int start, int end,
        int justification, boolean realTimeDc4Off) {
      this.command = command;
      this.widthDots = widthDots;
      this.rows = rows;
      this.parameterBytes = parameterBytes;
      this.start = start;
      this.end = end;
      this.justification = justification;
      this.realTimeDc4Off = realTimeDc4Off;
    }
  }

  /** One GS ( D function 20 command: where it starts, and what it set DLE DC4 fn 1 and 2 to. */
  public static final class RealTime {
    public final int start;
    public final boolean fn1Enabled;
    public final boolean fn2Enabled;

    RealTime(int start, boolean fn1Enabled, boolean fn2Enabled) {
      this.start = start;
      this.fn1Enabled = fn1Enabled;
      this.fn2Enabled = fn2Enabled;
    }
  }

  public final List<boolean[]> rows = new ArrayList<>(); // true = black, as printed
  public final List<Band> bands = new ArrayList<>();
  public int feedLines;
  public int feedDots; // ESC J, added up
  public int cut = -1; // GS V m, -1 when none
  public int cutFeed = -1; // the n of GS V 65/66 n, -1 when none
  public int justification; // ESC a in force at the end: 0 left, 1 centre, 2 right
  public final List<Integer> justificationAt = new ArrayList<>(); // where each ESC a starts
  public final List<RealTime> realTime = new ArrayList<>();
  public int lineSpacing = -1; // ESC 3 n; restored to -1 by ESC 2
  public boolean startsWithInit; // ESC @ first
  public int initCount;

  private final byte[] s;
  private final boolean lightBits;
  private final int head; // 0: rows as wide as their command says, no justification
  private final int feedUnits; // 0: ESC J only counted; else ESC J n gives n / feedUnits white rows
  private int i;
  private int commandStart;
  private boolean fn1Enabled = true;
  private boolean fn2Enabled = true;
  private boolean[][] stored; // GS ( L graphics buffer

  private EscPosDecoder(byte[] s, boolean lightBits, int head, int feedUnits) {
    this.s = s;
    this.lightBits = lightBits;
    this.head = head;
    this.feedUnits = feedUnits;
  }

  /** Decodes {@code stream}; {@code lightBits}: the printer takes a set bit as a light dot. */
  public static EscPosDecoder decode(byte[] stream, boolean lightBits) {
    return decode(stream, lightBits, 0);
  }

  /**
   * Decodes {@code stream} for a head of {@code headWidth} dots: every row comes out that wide,
   * placed as ESC a says (left: at 0; centre: at (head − width) / 2; right: at head − width).
   */
  public static EscPosDecoder decode(byte[] stream, boolean lightBits, int headWidth) {
    EscPosDecoder d = new EscPosDecoder(stream, lightBits, headWidth, 0);
    d.run();
    return d;
  }

  /**
   * Decodes {@code stream} for a head of {@code headWidth} dots as a printer moves its paper:
   * every {@code ESC J n} also gives n / {@code unitsPerRow} white rows (n must be a multiple),
   * in order with the image rows, so that fed paper compares with a preview row for row.
   */
  public static EscPosDecoder decodeFeedingRows(byte[] stream, boolean lightBits, int headWidth,
      int unitsPerRow) {
    if (headWidth < 1 || unitsPerRow < 1) throw new IllegalArgumentException("head and units");
    EscPosDecoder d = new EscPosDecoder(stream, lightBits, headWidth, unitsPerRow);
    d.run();
    return d;
  }

  /** The row as the head prints it; a row wider than the head must be white past it. */
  private boolean[] place(boolean[] row) {
    if (head == 0) {
      if (justification != 0) throw new IllegalStateException("ESC a " + justification + " with no head to place by");
      return row;
    }
    boolean[] out = new boolean[head];
    if (row.length > head) {
      if (justification != 0) throw new IllegalStateException("a justified row wider than the head");
      for (int x = head; x < row.length; x++) {
        if (row[x]) throw new IllegalStateException("black dot " + x + " past the head");
      }
      System.arraycopy(row, 0, out, 0, head);
      return out;
    }
    int at = justification == 0 ? 0 : justification == 1 ? (head - row.length) / 2 : head - row.length;
    System.arraycopy(row, 0, out, at, row.length);
    return out;
  }

  private void band(String command, int widthDots, int rows, int parameterBytes) {
    bands.add(new Band(command, widthDots, rows, parameterBytes, commandStart, i, justification,
        !fn1Enabled && !fn2Enabled));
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
      commandStart = i;
      int c = u8();
      if (c == 0x1D) {
        int f = u8();
        if (f == 0x76) {
          rasterImage();
        } else if (f == 0x28) {
          int g = u8();
          if (g == 0x4C) {
            graphics();
          } else if (g == 0x44) {
            realTimeSwitch();
          } else {
            throw new IllegalStateException("GS ( " + g + " at " + (i - 1));
          }
        } else if (f == 0x56) {
          if (cut != -1) throw new IllegalStateException("two cuts");
          cut = u8();
          if (cut == 65 || cut == 66) {
            cutFeed = u8();
          } else if (cut != 0 && cut != 1 && cut != 48 && cut != 49) {
            throw new IllegalStateException("GS V " + cut);
          }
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
        } else if (f == 0x4A) {
          int n = u8();
          feedDots += n;
          if (feedUnits > 0) {
            if (n % feedUnits != 0) {
              throw new IllegalStateException("ESC J " + n + " is not whole rows of " + feedUnits);
            }
            for (int r = 0; r < n / feedUnits; r++) rows.add(new boolean[head]);
          }
        } else if (f == 0x61) {
          justificationAt.add(commandStart);
          int n = u8();
          if (n > 2 && (n < 48 || n > 50)) throw new IllegalStateException("ESC a " + n);
          justification = n % 48;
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
    for (int r = 0; r < y; r++) {
      boolean[] row = new boolean[8 * x];
      for (int b = 0; b < x; b++) {
        int v = u8();
        for (int bit = 0; bit < 8; bit++) row[8 * b + bit] = dot(v, bit);
      }
      rows.add(place(row));
    }
    band("GS v 0", 8 * x, y, -1);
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
    band("ESC *", n, 24, -1);
    for (boolean[] row : stripe) rows.add(place(row));
  }

  /** GS ( D function 20: pairs (a, b), a = 1 or 2 (DLE DC4 fn a), b = 0 off or 1 on. */
  private void realTimeSwitch() {
    int p = u16();
    if (p < 3 || p % 2 == 0) throw new IllegalStateException("GS ( D with p = " + p);
    expect(20);
    for (int k = 0; k < (p - 1) / 2; k++) {
      int a = u8();
      int b = u8();
      if (b > 1) throw new IllegalStateException("GS ( D b = " + b);
      if (a == 1) {
        fn1Enabled = b == 1;
      } else if (a == 2) {
        fn2Enabled = b == 1;
      } else {
        throw new IllegalStateException("GS ( D a = " + a);
      }
    }
    realTime.add(new RealTime(commandStart, fn1Enabled, fn2Enabled));
  }

  private void graphics() {
    int p = u16();
    int start = i;
    expect(0x30);
    int fn = u8();
    if (fn == 50) {
      if (p != 2) throw new IllegalStateException("function 50 with p = " + p);
      if (stored == null) throw new IllegalStateException("print with nothing stored");
      for (boolean[] row : stored) rows.add(place(row));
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
    band("GS ( L", x, y, p);
    stored = image;
  }
}
