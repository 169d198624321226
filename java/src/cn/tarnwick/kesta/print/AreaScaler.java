package cn.tarnwick.kesta.print;

/**
 * Area averaging in exact integers. Along each axis, with g = gcd(source, target), an output
 * pixel is s = source / g units wide and a source pixel d = target / g units: output j covers
 * [j·s, (j + 1)·s) and source i covers [i·d, (i + 1)·d), and the overlap of the two is the
 * source pixel's weight. The weights of one output sum to s, so an output value is
 * Σ wx·wy·c / (sx·sy), rounded once, halves up.
 *
 * <p>Vertical first: for each output row the source rows it covers are added, weighted, into
 * one sum per source column and channel pair, a plain loop over a copy of the row that the JIT
 * vectorises; see-through pixels are composited in the same loop (see run). Then each output
 * pixel gathers its columns from those sums. The rows come from a {@link PictureRows}, in
 * order: only one output row's source rows need be at hand (see rows). A large picture read
 * from an array is made in bands of output rows on several threads ({@link RowBands}). How
 * each loop was chosen, with its figures, is in docs/performance.md.
 */
final class AreaScaler {
  /** One axis: for output j the sources first[j] .. first[j] + (start[j+1] − start[j]) − 1. */
  static final class Axis {
    final int[] first;
    final int[] start;
    final int[] weight;
    final int total;
    // Shrinking (s ≥ d) a source overlaps one output or two, and every output holds the start
    // of at least one source. Output j is then d × (the sources that start in it), less the
    // part split[j] of its last source that lies past its end, plus the part split[j − 1] of
    // the last source of j − 1; end[j] is the number of sources that start before its end.
    final boolean shrinks;
    final int fullWeight;
    final int[] end;
    final int[] split;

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
      end = new int[target];
      split = new int[target];
      for (int j = 0; j < target; j++) {
        long e = ((j + 1) * s + d - 1) / d; // sources i with i·d < (j + 1)·s
        end[j] = (int) e;
        split[j] = (int) (e * d - (j + 1) * s);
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
    return run(PictureRows.of(src, sw, sh), background, 0, null);
  }

  /**
   * The scaled picture, in bands of output rows on up to {@code threads} threads (0: as
   * {@link RowBands#threads} says) when the source can be read from several threads at once and
   * holds two bands of {@link #BAND_PIXELS} or more.
   */
  int[] run(PictureRows src, int background, int threads, java.util.concurrent.Executor executor) {
    return run(src, background, threads, executor, BAND_PIXELS);
  }

  /**
   * Source pixels a band is given at least. Below that a thread's start and join cost more than
   * its share of the rows saves: the 384 × 512 pictures and smaller stay on the caller's thread,
   * a 576 × 400 picture takes two (its job 12 % faster than on one), the 576 × 800 receipt four;
   * see docs/performance.md.
   */
  static final long BAND_PIXELS = 110_000;

  /** {@code perBand} 0: as many bands as threads, at any size (for tests). */
  int[] run(PictureRows src, int background, int threads, java.util.concurrent.Executor executor,
      long perBand) {
    int[] out = new int[dw * dh];
    long pixels = (long) sw * sh;
    if (!src.shareable() || pixels < 2 * perBand) {
      rows(src, background, out, 0, dh, null);
      return out;
    }
    // Each band starts its first row from nothing, so a band's rows come out as they do when
    // one thread makes them all: a row's sums hold its own source rows and no others.
    int bands = RowBands.bands(RowBands.threads(threads), pixels, perBand, dh);
    RowBands.run(dh, bands, executor,
        (from, to, stop) -> rows(src, background, out, from, to, stop));
    return out;
  }

  /**
   * Output rows [from, to) into {@code out}. Reads the rows in order; an output row's rows may
   * be read again (see-through ones are summed a second time), so those before its first are
   * released as it begins. {@code stop}, when given, is looked at before each row.
   */
  private void rows(PictureRows src, int background, int[] out, int from, int to,
      RowBands.Stop stop) {
    int span = 1;
    for (int oy = from; oy < to; oy++) span = Math.max(span, y.start[oy + 1] - y.start[oy]);
    src.reserve(span);
    // Column sums of the output row being made (r, g, b) and of the next one (nr, ng): a
    // source row shared by two output rows is read once and added into both.
    int[] r = new int[sw];
    int[] g = new int[sw];
    int[] b = new int[sw];
    int[] nr = new int[sw];
    int[] ng = new int[sw];
    int[] line = new int[sw];
    long total = (long) x.total * y.total;
    // Sums up to 255·total plus the rounding half fit in an int with room to spare.
    boolean narrow = total * 258 <= Integer.MAX_VALUE;
    // Two channels of a column share an int, 16 bits each, while their sums stay below 65,536.
    boolean packed = y.total <= 257;
    boolean groups = packed && narrow && x.shrinks;
    // Taller output rows (a receipt of 800 rows to 533) keep a sum a channel, gathered the same
    // way: the general gather's 64-bit products and divisions cost twice the rest of the row.
    boolean planarGroups = !packed && narrow && x.shrinks;
    double inverse = 1.0 / total;
    long magic = magic(total);
    boolean begun = false; // the first source row of this output row is in already
    // Packed sums carry the source alpha (composited or not), so an output row's alpha sums
    // show whether all its pixels were opaque. Rows go in as they are until an output row shows
    // see-through pixels; that row is summed again with compositing, and so are the rows after
    // it, until an output row's alpha sums show opaque pixels only. Compositing leaves an opaque
    // pixel as it is, so both ways of adding give the same sums for opaque rows.
    // Planar sums carry no alpha: there each row is checked and composited if need be.
    boolean compose = false;
    for (int oy = from; oy < to; oy++) {
      if (stop != null && stop.stopped()) return;
      src.release(y.first[oy]);
      boolean shares = false;
      if (packed) {
        shares = sumPacked(src, line, oy, to, begun, compose, r, g, nr, ng, background);
        boolean opaque = opaqueSums(g);
        if (!opaque && !compose) {
          // Summed as they were but see-through: again from the start, composited, and so the
          // share of a last row shared with the next output row (it holds nothing else yet).
          java.util.Arrays.fill(r, 0);
          java.util.Arrays.fill(g, 0);
          if (shares) {
            java.util.Arrays.fill(nr, 0);
            java.util.Arrays.fill(ng, 0);
          }
          sumPacked(src, line, oy, to, false, true, r, g, nr, ng, background);
        }
        compose = !opaque;
      } else {
        for (int k = y.start[oy]; k < y.start[oy + 1]; k++) {
          src.copyRow(y.first[oy] + k - y.start[oy], line, 0);
          if (!opaque(line)) ImageOps.overInPlace(line, sw, background);
          add(line, y.weight[k], r, g, b);
        }
      }
      if (groups) {
        gatherGroups(r, g, out, oy * dw, total, magic);
      } else if (planarGroups) {
        gatherGroups(r, g, b, out, oy * dw, total, magic);
        java.util.Arrays.fill(b, 0);
      } else {
        if (packed) unpack(r, g, b);
        gather(r, g, b, out, oy * dw, total, inverse);
        java.util.Arrays.fill(b, 0);
      }
      // The next row's sums become the current ones; the old ones, cleared, the next. Only
      // sums that were added to are cleared: the next row's are, if a row was shared.
      int[] t = r;
      r = nr;
      nr = t;
      t = g;
      g = ng;
      ng = t;
      java.util.Arrays.fill(nr, 0);
      java.util.Arrays.fill(ng, 0);
      if (!shares) {
        java.util.Arrays.fill(r, 0);
        java.util.Arrays.fill(g, 0);
      }
      begun = shares;
    }
  }

  /**
   * Output row from the packed sums of a shrinking row, as {@link Axis#end} says: one pass over
   * the columns, each read once, an output made at the end of each group; four multiplications
   * an output besides the three divisions. Plain ints, modulo 2³²: d × a group's sum may pass
   * 2³¹ on the way (it is at most (s + d)·255·sy), but the result, below 258·total, is within
   * 2³¹ for narrow sums, so it comes out exact. One pass over the columns: the fastest form.
   */
  private void gatherGroups(int[] rbs, int[] ags, int[] out, int o, long total, long magic) {
    int[] end = x.end;
    int[] split = x.split;
    int d = x.fullWeight;
    int half = (int) (total / 2);
    int rPast = 0;
    int gPast = 0;
    int bPast = 0;
    int rSum = 0;
    int gSum = 0;
    int bSum = 0;
    int j = 0;
    int e = end[0];
    for (int i = 0; i < sw; i++) {
      int c = rbs[i];
      int gLast = ags[i] & 0xFFFF;
      rSum += c >>> 16;
      bSum += c & 0xFFFF;
      gSum += gLast;
      if (i + 1 == e) {
        int v = split[j];
        int rThrough = v * (c >>> 16);
        int gThrough = v * gLast;
        int bThrough = v * (c & 0xFFFF);
        long r = d * rSum - rThrough + rPast + half;
        long g = d * gSum - gThrough + gPast + half;
        long b = d * bSum - bThrough + bPast + half;
        rPast = rThrough;
        gPast = gThrough;
        bPast = bThrough;
        rSum = 0;
        gSum = 0;
        bSum = 0;
        out[o + j] =
            0xFF000000
                | (int) (r * magic >>> 55) << 16
                | (int) (g * magic >>> 55) << 8
                | (int) (b * magic >>> 55);
        j++;
        e = j < dw ? end[j] : 0;
      }
    }
  }

  /**
   * {@link #gatherGroups(int[], int[], int[], int, long, long)} from a sum a channel: the same
   * one pass, the same arithmetic modulo 2³² (a channel's sum is at most 255·sy there too).
   */
  private void gatherGroups(int[] rs, int[] gs, int[] bs, int[] out, int o, long total,
      long magic) {
    int[] end = x.end;
    int[] split = x.split;
    int d = x.fullWeight;
    int half = (int) (total / 2);
    int rPast = 0;
    int gPast = 0;
    int bPast = 0;
    int rSum = 0;
    int gSum = 0;
    int bSum = 0;
    int j = 0;
    int e = end[0];
    for (int i = 0; i < sw; i++) {
      int rLast = rs[i];
      int gLast = gs[i];
      int bLast = bs[i];
      rSum += rLast;
      gSum += gLast;
      bSum += bLast;
      if (i + 1 == e) {
        int v = split[j];
        int rThrough = v * rLast;
        int gThrough = v * gLast;
        int bThrough = v * bLast;
        long r = d * rSum - rThrough + rPast + half;
        long g = d * gSum - gThrough + gPast + half;
        long b = d * bSum - bThrough + bPast + half;
        rPast = rThrough;
        gPast = gThrough;
        bPast = bThrough;
        rSum = 0;
        gSum = 0;
        bSum = 0;
        out[o + j] =
            0xFF000000
                | (int) (r * magic >>> 55) << 16
                | (int) (g * magic >>> 55) << 8
                | (int) (b * magic >>> 55);
        j++;
        e = j < dw ? end[j] : 0;
      }
    }
  }

  /**
   * Adds the source rows of output row oy into the packed sums (rb, ag), composited or as they
   * are; the first row is left out if it is in already. A last row shared with the next output
   * row of the band (rows below {@code to}) is read once and added into that row's sums too
   * (nrb, nag); returns whether it was.
   */
  private boolean sumPacked(PictureRows src, int[] line, int oy, int to, boolean begun,
      boolean compose, int[] rb, int[] ag, int[] nrb, int[] nag, int background) {
    int k0 = y.start[oy];
    int k1 = y.start[oy + 1];
    boolean shares = false;
    for (int k = begun ? k0 + 1 : k0; k < k1; k++) {
      int sy = y.first[oy] + k - k0;
      // A row of its own, so that the JIT sees no overlap and vectorises the sums.
      src.copyRow(sy, line, 0);
      int w = y.weight[k];
      // Not past the band: the next band begins its first row from nothing.
      shares = k == k1 - 1 && oy + 1 < to && y.first[oy + 1] == sy;
      if (compose) {
        if (shares) {
          composeKeepingAlpha(line, sw, background);
          addPackedTwice(line, w, rb, ag, y.weight[k1], nrb, nag);
        } else {
          addComposed(line, w, rb, ag, background);
        }
      } else if (shares) {
        addPackedTwice(line, w, rb, ag, y.weight[k1], nrb, nag);
      } else {
        addPacked(line, w, rb, ag);
      }
    }
    return shares;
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

  /**
   * {@link #addPacked} of the row put on the background, in the same pass: red and blue
   * composited in one int as {@link ImageOps#overInPlace} does, the source alpha kept in the
   * top lane so that the alpha sums still tell whether the pixels were opaque. The formula's
   * two lanes go straight into the sums: put together into a pixel and taken apart again, the
   * loop does not vectorise.
   */
  private void addComposed(int[] line, int w, int[] rb, int[] ag, int background) {
    int bgRB = background & 0xFF00FF;
    int bgG = (background >> 8) & 0xFF;
    for (int i = 0; i < sw; i++) {
      int p = line[i];
      int a = p >>> 24;
      rb[i] += w * ImageOps.overRB(p, a, bgRB);
      ag[i] += w * (a << 16 | ImageOps.overG(p, a, bgG));
    }
  }

  /**
   * The row put on the background in place as {@link ImageOps#overInPlace} does, but keeping
   * each pixel's source alpha, for {@link #addPackedTwice}: composing and adding into two
   * rows' sums in one loop does not vectorise.
   */
  private static void composeKeepingAlpha(int[] line, int count, int background) {
    int bgRB = background & 0xFF00FF;
    int bgG = (background >> 8) & 0xFF;
    for (int i = 0; i < count; i++) line[i] = ImageOps.over(line[i], bgRB, bgG);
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
