package cn.tarnwick.kesta.print;

/**
 * Area averaging in exact integers. Along each axis, with g = gcd(source, target), an output
 * pixel is s = source / g units wide and a source pixel d = target / g units: output j covers
 * [j·s, (j + 1)·s) and source i covers [i·d, (i + 1)·d), and the overlap of the two is the
 * source pixel's weight. The weights of one output sum to s, so an output value is
 * Σ wx·wy·c / (sx·sy), rounded once, halves up.
 *
 * <p>Rows are summed horizontally once each (compositing on the way) into a ring of as many row
 * sums as one output row spans, then the output rows are gathered from the ring.
 */
final class AreaScaler {
  /** One axis: for output j the sources first[j] .. first[j] + (start[j+1] − start[j]) − 1. */
  static final class Axis {
    final int[] first;
    final int[] start;
    final int[] weight;
    final int total;
    final int maxSpan;

    Axis(int source, int target) {
      int g = gcd(source, target);
      long s = source / g;
      long d = target / g;
      first = new int[target];
      start = new int[target + 1];
      int[] w = new int[source + target];
      int k = 0;
      int span = 0;
      for (int j = 0; j < target; j++) {
        long lo = j * s;
        long hi = lo + s;
        int i0 = (int) (lo / d);
        int i1 = (int) ((hi - 1) / d);
        first[j] = i0;
        start[j] = k;
        for (int i = i0; i <= i1; i++) {
          w[k++] = (int) (Math.min(hi, (i + 1) * d) - Math.max(lo, i * d));
        }
        span = Math.max(span, i1 - i0 + 1);
      }
      start[target] = k;
      weight = java.util.Arrays.copyOf(w, k);
      total = (int) s;
      maxSpan = span;
    }

    static int gcd(int a, int b) {
      while (b != 0) {
        int t = a % b;
        a = b;
        b = t;
      }
      return a;
    }
  }

  private final int sw;
  private final int sh;
  private final int dw;
  private final int dh;
  private final Axis x;
  private final Axis y;

  AreaScaler(int sw, int sh, int dw, int dh) {
    this.sw = sw;
    this.sh = sh;
    this.dw = dw;
    this.dh = dh;
    this.x = new Axis(sw, dw);
    this.y = new Axis(sh, dh);
  }

  int[] run(int[] src, int background) {
    int bgR = (background >> 16) & 0xFF;
    int bgG = (background >> 8) & 0xFF;
    int bgB = background & 0xFF;
    int lanes = 3 * dw;
    int ring = y.maxSpan;
    int[][] rows = new int[ring][lanes];
    int[] tags = new int[ring];
    java.util.Arrays.fill(tags, -1);
    long total = (long) x.total * y.total;
    // Sums up to 255·total, the rounding half and the division check (q + 1)·total fit in an int.
    boolean narrow = total * 258 <= Integer.MAX_VALUE;
    int[] acc = narrow ? new int[lanes] : null;
    long[] wide = narrow ? null : new long[lanes];
    double inverse = 1.0 / total;
    int[] out = new int[dw * dh];
    for (int oy = 0; oy < dh; oy++) {
      int k0 = y.start[oy];
      int k1 = y.start[oy + 1];
      if (narrow) {
        java.util.Arrays.fill(acc, 0);
      } else {
        java.util.Arrays.fill(wide, 0);
      }
      for (int k = k0; k < k1; k++) {
        int sy = y.first[oy] + (k - k0);
        int slot = sy % ring;
        int[] row = rows[slot];
        if (tags[slot] != sy) {
          sumRow(src, sy * sw, row, bgR, bgG, bgB);
          tags[slot] = sy;
        }
        int w = y.weight[k];
        if (narrow) {
          for (int i = 0; i < lanes; i++) acc[i] += w * row[i];
        } else {
          for (int i = 0; i < lanes; i++) wide[i] += (long) w * row[i];
        }
      }
      int o = oy * dw;
      if (narrow) {
        int half = (int) (total / 2);
        int t = (int) total;
        for (int j = 0, i = 0; j < dw; j++, i += 3) {
          int r = divide(acc[i] + half, t, inverse);
          int g = divide(acc[i + 1] + half, t, inverse);
          int b = divide(acc[i + 2] + half, t, inverse);
          out[o + j] = 0xFF000000 | (r << 16) | (g << 8) | b;
        }
      } else {
        long half = total / 2;
        for (int j = 0, i = 0; j < dw; j++, i += 3) {
          int r = divide(wide[i] + half, total, inverse);
          int g = divide(wide[i + 1] + half, total, inverse);
          int b = divide(wide[i + 2] + half, total, inverse);
          out[o + j] = 0xFF000000 | (r << 16) | (g << 8) | b;
        }
      }
    }
    return out;
  }

  /** floor(v / t) for 0 ≤ v, by the reciprocal and one correction step (it is off by 1 at most). */
  private static int divide(int v, int t, double inverse) {
    int q = (int) (v * inverse);
    if (q * t > v) return q - 1;
    if ((q + 1) * t <= v) return q + 1;
    return q;
  }

  private static int divide(long v, long t, double inverse) {
    long q = (long) (v * inverse);
    if (q * t > v) return (int) (q - 1);
    if ((q + 1) * t <= v) return (int) (q + 1);
    return (int) q;
  }

  /** Weighted sums of r, g and b of every output column, for the source row at {@code base}. */
  private void sumRow(int[] src, int base, int[] row, int bgR, int bgG, int bgB) {
    int[] first = x.first;
    int[] start = x.start;
    int[] weight = x.weight;
    int k = 0;
    for (int j = 0; j < dw; j++) {
      int i = base + first[j];
      int end = start[j + 1];
      int r = 0;
      int g = 0;
      int b = 0;
      for (; k < end; k++, i++) {
        int p = src[i];
        if ((p >>> 24) != 255) p = ImageOps.over(p, bgR, bgG, bgB);
        int w = weight[k];
        r += w * ((p >> 16) & 0xFF);
        g += w * ((p >> 8) & 0xFF);
        b += w * (p & 0xFF);
      }
      row[3 * j] = r;
      row[3 * j + 1] = g;
      row[3 * j + 2] = b;
    }
  }
}
