package cn.tarnwick.kesta.print;

/** The library's picture effects, applied before the print path (one call each). */
public enum Effect {
  /** Nothing: the picture as it is. */
  NONE,
  /** {@code convertGray}. */
  GRAY,
  /** {@code convertSingle}: black and white by red + green + blue &gt; 380. */
  SINGLE,
  /** {@code convertInk}: black and white by BT.709 brightness &gt; 126. */
  INK,
  /** {@code convertNegative}. */
  NEGATIVE,
  /** {@code convertRelief}: emboss. */
  RELIEF,
  /** {@code convertStrokeByArr}, bright strokes on black. */
  STROKES_BRIGHT,
  /** {@code convertStrokeByArr}, dark strokes on white. */
  STROKES_DARK,
  /** {@code convertSketch}: pencil sketch. */
  SKETCH
}
