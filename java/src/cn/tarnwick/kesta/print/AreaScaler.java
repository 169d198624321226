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
 * vectorises; see-through pixels are composited first (see run).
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
    final int[] first2; // 2 × first, 2 × last: indices into the interleaved prefix sums
    final int[] last2;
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
      first2 = new int[target];
      last2 = new int[target];
      firstWeight = new int[target];
      lastWeight = new int[target];
      for (int j = 0; j < target; j++) {
        int n = start[j + 1] - start[j];
        first2[j] = 2 * first[j];
        last2[j] = 2 * (first[j] + Math.max(1, n - 1));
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
    // Column sums of the output row being made (r, g, b) and of the next one (nr, ng): a
    // source row shared by two output rows is read once and added into both.
    int[] r = new int[sw];
    int[] g = new int[sw];
    int[] b = new int[sw];
    int[] nr = new int[sw];
    int[] ng = new int[sw];
    // Prefix sums, two longs a column (red · 2³² + blue, green), two columns past the row.
    long[] pre = new long[2 * sw + 4];
    int[] line = new int[sw];
    long total = (long) x.total * y.total;
    // Sums up to 255·total plus the rounding half fit in an int with room to spare.
    boolean narrow = total * 258 <= Integer.MAX_VALUE;
    boolean runs = narrow && x.shrinks;
    // Two channels of a column share an int, 16 bits each, while their sums stay below 65,536.
    boolean packed = y.total <= 257;
    double inverse = 1.0 / total;
    long magic = magic(total);
    int[] out = new int[dw * dh];
    boolean begun = false; // the first source row of this output row is in already
    // Packed sums carry the alpha, so the rows go in as they are and an output row whose alpha
    // sums show see-through pixels is summed again from composited rows. After such a row the
    // rows are composited as they come (compositing leaves an opaque pixel as it is), and every
    // eighth output row tries them as they are again, to find the end of a see-through stretch.
    // Planar sums carry no alpha: there each row is checked and composited if need be.
    boolean eager = false;
    int eagerRows = 0;
    for (int oy = 0; oy < dh; oy++) {
      int k0 = y.start[oy];
      int k1 = y.start[oy + 1];
      boolean compose = eager && ++eagerRows % 8 != 0;
      boolean shares = false;
      for (int k = begun ? k0 + 1 : k0; k < k1; k++) {
        int sy = y.first[oy] + k - k0;
        // A row of its own, so that the JIT sees no overlap and vectorises the sums.
        System.arraycopy(src, sy * sw, line, 0, sw);
        int w = y.weight[k];
        if (compose || (!packed && !opaque(line))) ImageOps.overInPlace(line, sw, background);
        shares = packed && k == k1 - 1 && oy + 1 < dh && y.first[oy + 1] == sy;
        if (shares) {
          addPackedTwice(line, w, r, g, y.weight[k1], nr, ng);
        } else if (packed) {
          addPacked(line, w, r, g);
        } else {
          add(line, w, r, g, b);
        }
      }
      if (packed && !compose) eager = false;
      if (packed && !opaqueSums(g)) {
        eager = true;
        // See-through pixels among the rows: the output row again, from composited rows (a
        // shared row's share in the next row is checked there in the same way; a composited
        // output row is checked too, since its shared first row may have come in as it was).
        java.util.Arrays.fill(r, 0);
        java.util.Arrays.fill(g, 0);
        for (int k = k0; k < k1; k++) {
          System.arraycopy(src, (y.first[oy] + k - k0) * sw, line, 0, sw);
          ImageOps.overInPlace(line, sw, background);
          addPacked(line, y.weight[k], r, g);
        }
      }
      if (runs) {
        prefix(r, g, b, packed, pre);
        gatherRuns(pre, out, oy * dw, total, magic);
      } else {
        if (packed) unpack(r, g, b);
        gather(r, g, b, out, oy * dw, total, inverse);
      }
      // The next row's sums become the current ones; the old ones, cleared, the next.
      int[] t = r;
      r = nr;
      nr = t;
      t = g;
      g = ng;
      ng = t;
      java.util.Arrays.fill(nr, 0);
      java.util.Arrays.fill(ng, 0);
      java.util.Arrays.fill(b, 0);
      if (!shares) {
        java.util.Arrays.fill(r, 0);
        java.util.Arrays.fill(g, 0);
      }
      begun = shares;
    }
    return out;
  }

  private boolean opaque(int[] line) {
    int all = -1;
    for (int i = 0; i < sw; i++) all &= line[i];
    return (all >>> 24) == 255;
  }

  /** Adds w × each channel of a row into the column sums. */
  private void add(int[] line, int w, int[] r, int[] g, int[] b) {
    for (int i = 0; i < sw; i++) {
      int p = line[i];
      r[i] += w * ((p >> 16) & 0xFF);
      g[i] += w * ((p >> 8) & 0xFF);
      b[i] += w * (p & 0xFF);
    }
  }

  /**
   * {@link #add} with two channels in one int, 16 bits each: red and blue, and alpha and green;
   * two products a pixel instead of three, and the alpha sums tell afterwards whether every
   * pixel was opaque ({@link #opaqueSums}), with no pass of its own over the rows.
   */
  private void addPacked(int[] line, int w, int[] rb, int[] ag) {
    for (int i = 0; i < sw; i++) {
      int p = line[i];
      rb[i] += w * (p & 0xFF00FF);
      ag[i] += w * ((p >>> 8) & 0xFF00FF);
    }
  }

  /** {@link #addPacked} into two output rows at once, weights w and nw. */
  private void addPackedTwice(int[] line, int w, int[] rb, int[] ag, int nw, int[] nrb, int[] nag) {
    for (int i = 0; i < sw; i++) {
      int p = line[i];
      int m = p & 0xFF00FF;
      int n = (p >>> 8) & 0xFF00FF;
      rb[i] += w * m;
      ag[i] += w * n;
      nrb[i] += nw * m;
      nag[i] += nw * n;
    }
  }

  /** Every column's alpha sum is 255 × the weights' sum: every pixel added was opaque. */
  private boolean opaqueSums(int[] ag) {
    int full = 255 * y.total;
    int off = 0;
    for (int i = 0; i < sw; i++) off |= (ag[i] >>> 16) ^ full;
    return off == 0;
  }

  private void unpack(int[] r, int[] g, int[] b) {
    for (int i = 0; i < sw; i++) {
      int rb = r[i];
      r[i] = rb >>> 16;
      b[i] = rb & 0xFFFF;
      g[i] &= 0xFFFF;
    }
  }

  /**
   * The column sums as prefix sums: pre[2i] holds red · 2³² + blue and pre[2i + 1] green, each
   * summed over columns 0 .. i − 1, for i up to sw; the entries of sw + 1 repeat those of sw.
   * A difference of two, the sum of a run, stays below 2³¹ a channel, so the blue lane never
   * carries into the red.
   */
  private void prefix(int[] r, int[] g, int[] b, boolean packed, long[] pre) {
    long rb = 0;
    long pg = 0;
    if (packed) {
      for (int i = 0; i < sw; i++) {
        pre[2 * i] = rb;
        pre[2 * i + 1] = pg;
        int v = r[i];
        rb += ((long) (v >>> 16) << 32) + (v & 0xFFFF);
        pg += g[i] & 0xFFFF;
      }
    } else {
      for (int i = 0; i < sw; i++) {
        pre[2 * i] = rb;
        pre[2 * i + 1] = pg;
        rb += ((long) r[i] << 32) + b[i];
        pg += g[i];
      }
    }
    pre[2 * sw] = rb;
    pre[2 * sw + 1] = pg;
    pre[2 * sw + 2] = rb;
    pre[2 * sw + 3] = pg;
  }

  /**
   * Output row from the prefix sums of a shrinking row: first and last column weighted, the run
   * between them at the full weight d, no loop per output (a loop of one to three steps
   * mispredicts at every output).
   */
  private void gatherRuns(long[] pre, int[] out, int o, long total, long magic) {
    int[] first2 = x.first2;
    int[] last2 = x.last2;
    int[] firstWeight = x.firstWeight;
    int[] lastWeight = x.lastWeight;
    long d = x.fullWeight;
    long half = total / 2;
    long halves = half << 32 | half;
    for (int j = 0; j < dw; j++) {
      int i0 = first2[j];
      int i1 = last2[j];
      long wf = firstWeight[j];
      long wl = lastWeight[j];
      long a0 = pre[i0];
      long a1 = pre[i0 + 2];
      long b0 = pre[i1];
      long b1 = pre[i1 + 2];
      long rb = wf * (a1 - a0) + d * (b0 - a1) + wl * (b1 - b0) + halves;
      long g0 = pre[i0 + 1];
      long g1 = pre[i0 + 3];
      long h0 = pre[i1 + 1];
      long h1 = pre[i1 + 3];
      long g = wf * (g1 - g0) + d * (h0 - g1) + wl * (h1 - h0) + half;
      long r = rb >>> 32;
      long b = rb & 0xFFFFFFFFL;
      out[o + j] =
          0xFF000000
              | (int) (r * magic >>> 55) << 16
              | (int) (g * magic >>> 55) << 8
              | (int) (b * magic >>> 55);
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
