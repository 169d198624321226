package cn.tarnwick.kesta.print;

import java.util.Arrays;
import java.util.Objects;

/**
 * A table from gray level (0 black .. 255 white) to gray level, applied to the gray picture just
 * before the halftone. Printers whose dots spread print too dark; a curve that lifts the middle
 * tones ({@link #gamma} below 1) gives them back their gradients. {@link #IDENTITY} changes
 * nothing and costs nothing.
 */
public final class ToneCurve {
  /** Every level maps to itself. */
  public static final ToneCurve IDENTITY = new ToneCurve(identityTable());

  private final int[] table;

  private ToneCurve(int[] table) {
    this.table = table;
  }

  private static int[] identityTable() {
    int[] t = new int[256];
    for (int i = 0; i < 256; i++) t[i] = i;
    return t;
  }

  /**
   * out = round(255 × (in / 255)<sup>gamma</sup>): 0 and 255 stay, {@code gamma} &lt; 1 lightens
   * the middle tones (0.8 lifts 128 to 147), &gt; 1 darkens them. StrictMath, so the table is the
   * same on every device.
   */
  public static ToneCurve gamma(double gamma) {
    if (!(gamma > 0) || Double.isInfinite(gamma)) {
      throw new IllegalArgumentException("gamma is " + gamma + "; it must be a finite number above 0");
    }
    if (gamma == 1) return IDENTITY;
    int[] t = new int[256];
    for (int i = 0; i < 256; i++) {
      t[i] = (int) StrictMath.floor(255 * StrictMath.pow(i / 255.0, gamma) + 0.5);
    }
    return Arrays.equals(t, IDENTITY.table) ? IDENTITY : new ToneCurve(t);
  }

  /** A curve given as 256 levels, each 0..255: {@code table[in]} is the level printed for in. */
  public static ToneCurve of(int[] table) {
    Objects.requireNonNull(table, "table is null");
    if (table.length != 256) {
      throw new IllegalArgumentException("a tone table has 256 entries, not " + table.length);
    }
    for (int i = 0; i < 256; i++) {
      if (table[i] < 0 || table[i] > 255) {
        throw new IllegalArgumentException(
            "tone table entry " + i + " is " + table[i] + "; levels are 0..255");
      }
    }
    return Arrays.equals(table, IDENTITY.table) ? IDENTITY : new ToneCurve(table.clone());
  }

  /** The level printed for {@code level} (0..255). */
  public int apply(int level) {
    return table[level];
  }

  /** A copy of the table. */
  public int[] table() {
    return table.clone();
  }

  public boolean isIdentity() {
    return this == IDENTITY;
  }

  @Override
  public boolean equals(Object o) {
    return o instanceof ToneCurve && Arrays.equals(table, ((ToneCurve) o).table);
  }

  @Override
  public int hashCode() {
    return Arrays.hashCode(table);
  }

  /** Maps the gray words of a gray picture (three equal channels; blue is read) in place. */
  void applyToGray(int[] gray, int count) {
    if (isIdentity()) return;
    int[] t = table;
    for (int i = 0; i < count; i++) {
      int p = gray[i];
      gray[i] = (p & 0xFF000000) | t[p & 0xFF] * 0x010101;
    }
  }
}
