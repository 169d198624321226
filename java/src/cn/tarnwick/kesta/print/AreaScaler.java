package cn.tarnwick.kesta.print;

/**
 * Area averaging in exact integers. Along each axis, with g = gcd(source, target), an output
 * pixel is s = source / g units wide and a source pixel d = target / g units: output j covers
 * [j·s, (j + 1)·s) and source i covers [i·d, (i + 1)·d), and the overlap of the two is the
 * source pixel's weight. The weights of one output sum to s, so an output value is
 * Σ wx·wy·c / (sx·sy), rounded once, halves up.
 *
 * <p>Vertical first: for each output row the source rows it covers are added, weighted, into
 * one sum per source column and channel, a plain loop over a copy of the row that the JIT
 * vectorises (a row with see-through pixels is taken back out and added again composited).
 * Then each output pixel gathers its columns from those sums, through prefix sums when
 * shrinking: 1500 source rows become 432 rows of gathering.
 */
final class AreaScaler {
  /** One axis: for output j the sources first[j] .. first[j] + (start[j+1] − start[j]) − 1. */
  static final class Axis {
    final int[] first;
    final int[] start;
    final int[] weight;
    final int total;
    // Shrinking (s ≥ d): output j is source first[j] with weight firstWeight[j], the sources
    // strictly between at the full weight d, and last[j] with lastWeight[j]. An output of one
    // source (s = d) takes last[j] = first[j] + 1 with weight 0, so that the run between is empty.
    final boolean shrinks;
    final int fullWeight;
    final int[] last;
    final int[] firstWeight;
    final int[] lastWeight;

    Axis(int source, int target) {
      int g = gcd(source, target);
      long s = source / g;
      long d = target / g;
      first = new int[target];
      start = new int[target + 1];
      int[] w = new int[source + target];
      int k = 0;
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
      }
      start[target] = k;
      weight = java.util.Arrays.copyOf(w, k);
      total = (int) s;
      shrinks = s >= d;
      fullWeight = (int) d;
      last = new int[target];
      firstWeight = new int[target];
      lastWeight = new int[target];
      for (int j = 0; j < target; j++) {
        int n = start[j + 1] - start[j];
        last[j] = first[j] + Math.max(1, n - 1);
        firstWeight[j] = weight[start[j]];
        lastWeight[j] = n > 1 ? weight[start[j + 1] - 1] : 0;
      }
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
  private final int dw;
  private final int dh;
  private final Axis x;
  private final Axis y;

  AreaScaler(int sw, int sh, int dw, int dh) {
    this.sw = sw;
    this.dw = dw;
    this.dh = dh;
    this.x = new Axis(sw, dw);
    this.y = new Axis(sh, dh);
  }

  int[] run(int[] src, int background) {
    // Column sums, then prefix sums with two entries past the row (see Axis.last).
    int[] r = new int[sw + 2];
    int[] g = new int[sw + 2];
    int[] b = new int[sw + 2];
    int[] line = new int[sw];
    long total = (long) x.total * y.total;
    // Sums up to 255·total plus the rounding half fit in an int with room to spare.
    boolean narrow = total * 258 <= Integer.MAX_VALUE;
    boolean runs = narrow && x.shrinks;
    // A column's red and blue sums share an int, 16 bits each, while they stay below 65,536.
    boolean packed = y.total <= 257;
    double inverse = 1.0 / total;
    long magic = magic(total);
    int[] out = new int[dw * dh];
    for (int oy = 0; oy < dh; oy++) {
      java.util.Arrays.fill(r, 0);
      java.util.Arrays.fill(g, 0);
      java.util.Arrays.fill(b, 0);
      int k0 = y.start[oy];
      for (int k = k0; k < y.start[oy + 1]; k++) {
        int base = (y.first[oy] + k - k0) * sw;
        int w = y.weight[k];
        // A row of its own, so that the JIT sees no overlap and vectorises the sums.
        System.arraycopy(src, base, line, 0, sw);
        if (!(packed ? addPacked(line, w, r, g) : add(line, w, r, g, b))) {
          // See-through pixels: out again, and in composited.
          if (packed) {
            addPacked(line, -w, r, g);
          } else {
            add(line, -w, r, g, b);
          }
          ImageOps.overInPlace(line, sw, background);
          if (packed) {
            addPacked(line, w, r, g);
          } else {
            add(line, w, r, g, b);
          }
        }
      }
      if (runs) {
        prefix(r, g, b, packed);
        gatherRuns(r, g, b, out, oy * dw, (int) total, magic);
      } else {
        if (packed) unpack(r, g, b);
        gather(r, g, b, out, oy * dw, total, inverse);
      }
    }
    return out;
  }

  /** Adds w × each channel of a row into the column sums; true if the row was opaque. */
  private boolean add(int[] line, int w, int[] r, int[] g, int[] b) {
    int all = -1;
    for (int i = 0; i < sw; i++) {
      int p = line[i];
      all &= p;
      r[i] += w * ((p >> 16) & 0xFF);
      g[i] += w * ((p >> 8) & 0xFF);
      b[i] += w * (p & 0xFF);
    }
    return (all >>> 24) == 255;
  }

  /**
   * {@link #add} with red and blue in one int (bits 16 and 0) and green left at bit 8: two
   * products a pixel instead of three.
   */
  private boolean addPacked(int[] line, int w, int[] rb, int[] g) {
    int all = -1;
    for (int i = 0; i < sw; i++) {
      int p = line[i];
      all &= p;
      rb[i] += w * (p & 0xFF00FF);
      g[i] += w * (p & 0xFF00);
    }
    return (all >>> 24) == 255;
  }

  private void unpack(int[] r, int[] g, int[] b) {
    for (int i = 0; i < sw; i++) {
      int rb = r[i];
      r[i] = rb >>> 16;
      b[i] = rb & 0xFFFF;
      g[i] >>>= 8;
    }
  }

  /**
   * Column sums to prefix sums, in place: entry i becomes the sum of columns 0 .. i − 1, for i up
   * to sw, and entry sw + 1 repeats entry sw. They may wrap past 2³¹; their differences, the sums of runs,
   * are smaller and come out exact.
   */
  private void prefix(int[] r, int[] g, int[] b, boolean packed) {
    int pr = 0;
    int pg = 0;
    int pb = 0;
    if (packed) {
      for (int i = 0; i < sw; i++) {
        int rb = r[i];
        int gg = g[i];
        r[i] = pr;
        g[i] = pg;
        b[i] = pb;
        pr += rb >>> 16;
        pg += gg >>> 8;
        pb += rb & 0xFFFF;
      }
    } else {
      for (int i = 0; i < sw; i++) {
        int vr = r[i];
        int vg = g[i];
        int vb = b[i];
        r[i] = pr;
        g[i] = pg;
        b[i] = pb;
        pr += vr;
        pg += vg;
        pb += vb;
      }
    }
    r[sw] = pr;
    g[sw] = pg;
    b[sw] = pb;
    r[sw + 1] = pr;
    g[sw + 1] = pg;
    b[sw + 1] = pb;
  }

  /**
   * Output row from the prefix sums of a shrinking row: first and last column weighted, the run
   * between them at the full weight d, no loop per output.
   */
  private void gatherRuns(int[] r, int[] g, int[] b, int[] out, int o, int total, long magic) {
    int[] first = x.first;
    int[] last = x.last;
    int[] firstWeight = x.firstWeight;
    int[] lastWeight = x.lastWeight;
    int d = x.fullWeight;
    int half = total / 2;
    for (int j = 0; j < dw; j++) {
      int i0 = first[j];
      int i1 = last[j];
      int wf = firstWeight[j];
      int wl = lastWeight[j];
      int sr = wf * (r[i0 + 1] - r[i0]) + d * (r[i1] - r[i0 + 1]) + wl * (r[i1 + 1] - r[i1]);
      int sg = wf * (g[i0 + 1] - g[i0]) + d * (g[i1] - g[i0 + 1]) + wl * (g[i1 + 1] - g[i1]);
      int sb = wf * (b[i0 + 1] - b[i0]) + d * (b[i1] - b[i0 + 1]) + wl * (b[i1 + 1] - b[i1]);
      out[o + j] =
          0xFF000000
              | (int) ((sr + half) * magic >>> 55) << 16
              | (int) ((sg + half) * magic >>> 55) << 8
              | (int) ((sb + half) * magic >>> 55);
    }
  }

  /**
   * M = ceil(2⁵⁵ / total): then floor(v / total) = (v·M) >>> 55 for 0 ≤ v < 256·total and
   * total < 2²³ (the narrow case). M exceeds 2⁵⁵ / total by e &lt; 1, and v·e / 2⁵⁵ &lt;
   * 256·total / 2⁵⁵ ≤ 1 / total as total² ≤ 2⁴⁷, too little to reach the next integer; v·M
   * &lt; 2⁶³.
   */
  static long magic(long total) {
    return ((1L << 55) + total - 1) / total;
  }

  /** Output row from the column sums, any weights, in 64 bits. */
  private void gather(int[] r, int[] g, int[] b, int[] out, int o, long total, double inverse) {
    long half = total / 2;
    for (int j = 0; j < dw; j++) {
      long sr = 0;
      long sg = 0;
      long sb = 0;
      int i = x.first[j];
      for (int k = x.start[j]; k < x.start[j + 1]; k++, i++) {
        long w = x.weight[k];
        sr += w * r[i];
        sg += w * g[i];
        sb += w * b[i];
      }
      out[o + j] =
          0xFF000000
              | divide(sr + half, total, inverse) << 16
              | divide(sg + half, total, inverse) << 8
              | divide(sb + half, total, inverse);
    }
  }

  /** floor(v / t) for 0 ≤ v, by the reciprocal and one correction step (it is off by 1 at most). */
  private static int divide(long v, long t, double inverse) {
    long q = (long) (v * inverse);
    if (q * t > v) return (int) (q - 1);
    if ((q + 1) * t <= v) return (int) (q + 1);
    return (int) q;
  }
}
