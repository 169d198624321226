package cn.tarnwick.kesta.print;

/** The paper cut after the job ({@code GS V}). */
public enum Cut {
  /** No cut command (printers without a cutter; tear the paper off). */
  NONE(-1),
  /** {@code GS V 0}: cut where the paper stands. */
  FULL(0),
  /** {@code GS V 1}: one point left uncut. */
  PARTIAL(1),
  /**
   * {@code GS V 65 n}: feed the printed end to the cutter, then n dots more, and cut (the
   * paper after the last line is not wasted, and nothing printed is cut off).
   */
  FEED_FULL(65),
  /** {@code GS V 66 n}: as {@link #FEED_FULL}, with one point left uncut. */
  FEED_PARTIAL(66);

  private final int m;

  Cut(int m) {
    this.m = m;
  }

  /** True for the cuts that feed to the cutter first and take a feed {@code n}. */
  boolean feeds() {
    return m >= 65;
  }

  /** The command's bytes, {@code n} (0..255) for the feed cuts; none for {@link #NONE}. */
  byte[] bytes(int n) {
    if (m < 0) return new byte[0];
    return feeds() ? new byte[] {0x1D, 0x56, (byte) m, (byte) n} : new byte[] {0x1D, 0x56, (byte) m};
  }
}
