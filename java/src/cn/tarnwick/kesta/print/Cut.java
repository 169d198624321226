package cn.tarnwick.kesta.print;

/** The paper cut after the job ({@code GS V}). */
public enum Cut {
  /** No cut command (printers without a cutter; tear the paper off). */
  NONE,
  /** {@code GS V 0}. */
  FULL,
  /** {@code GS V 1}: one point left uncut. */
  PARTIAL
}
