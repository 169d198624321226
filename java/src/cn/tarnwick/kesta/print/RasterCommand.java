package cn.tarnwick.kesta.print;

/** The ESC/POS command that carries the dots. */
public enum RasterCommand {
  /** {@code GS v 0}, raster bit image, in bands of rows: what most printers take. */
  GS_V0,
  /** {@code ESC *} 24-dot double density columns: older printers without {@code GS v 0}. */
  ESC_STAR,
  /**
   * {@code GS ( L} function 112 (store a band in the graphics buffer) and function 50 (print
   * it): the graphics format newer printers prefer; each band holds at most 65,525 data bytes.
   */
  GS_L
}
