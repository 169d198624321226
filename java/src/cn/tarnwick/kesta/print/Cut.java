package cn.tarnwick.kesta.print;

/** The paper cut after the job ({@code GS V}). */
public enum Cut {
  /** No cut command (printers without a cutter; tear the paper off). */
  NONE(-1),
  /** {@code GS V 0}: cut where the paper stands. */
  FULL(0),
  /** {@code GS V 1}: one point left uncut. */
  PARTIAL(1);

  private final int m;

  Cut(int m) {
    this.m = m;
  }

  /** The command's bytes; none for {@link #NONE}. */
  byte[] bytes() {
    return m < 0 ? new byte[0] : new byte[] {0x1D, 0x56, (byte) m};
  }
}
