package cn.tarnwick.kesta.print;

/** The library's local contrast enhancements, applied before the effect and the print path. */
public enum Enhancement {
  /**
   * {@code wordEnhance} on the gray picture. As the library computes it, the gain nearly always
   * reaches {@code maxGain}, so the result is close to {@code maxGain} × the gray value: a
   * brightening rather than a local contrast stretch (see docs/api.md).
   */
  TEXT,
  /** {@code ImageEnhance}, each colour channel by itself. */
  IMAGE
}
