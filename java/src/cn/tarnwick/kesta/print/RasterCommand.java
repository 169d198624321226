package cn.tarnwick.kesta.print;

/**
 * The ESC/POS command that carries the dots, with what it takes: bands of at most
 * {@code maxBandRows} rows, images of at most {@code documentedWidth} dots a line (a profile may
 * say its printer takes more).
 */
public enum RasterCommand {
  /** {@code GS v 0}, raster bit image, in bands of rows: what most printers take. */
  GS_V0("GS v 0", 8 * 256 + 255, "yH ≤ 8", 65535, "xL + 256·xH bytes") {
    @Override
    int rowsSize(Raster raster, int bandRows) {
      return EscPos.gsV0Size(raster, bandRows);
    }

    @Override
    int writeRows(Raster raster, int bandRows, int flip, byte[] out, int pos, EscPos.Marks marks) {
      return EscPos.gsV0(raster, bandRows, flip, out, pos, marks);
    }
  },
  /** {@code ESC *} 24-dot double density columns: older printers without {@code GS v 0}. */
  ESC_STAR("ESC *", 65535, "bands do not apply: 24-row stripes", 3 * 256 + 255, "nH ≤ 3") {
    @Override
    int rowsSize(Raster raster, int bandRows) {
      return EscPos.escStarSize(raster) - EscPos.STRIPE_SPACING.length
          - EscPos.DEFAULT_SPACING.length;
    }

    @Override
    int writeRows(Raster raster, int bandRows, int flip, byte[] out, int pos, EscPos.Marks marks) {
      return EscPos.escStarStripes(raster, flip, out, pos, marks);
    }

    @Override
    byte[] modeOn() {
      return EscPos.STRIPE_SPACING.clone();
    }

    @Override
    byte[] modeOff() {
      return EscPos.DEFAULT_SPACING.clone();
    }
  },
  /**
   * {@code GS ( L} function 112 (store a band in the graphics buffer) and function 50 (print
   * it): the graphics format newer printers prefer; each band holds at most 65,525 data bytes.
   */
  GS_L("GS ( L", 65535, "yL + 256·yH", 2400, "what many printers take") {
    @Override
    int rowsSize(Raster raster, int bandRows) {
      return EscPos.gsLSize(raster, bandRows);
    }

    @Override
    int writeRows(Raster raster, int bandRows, int flip, byte[] out, int pos, EscPos.Marks marks) {
      return EscPos.gsL(raster, bandRows, flip, out, pos, marks);
    }
  };

  private final String label;
  private final int maxBandRows;
  private final String bandRange;
  private final int documentedWidth;
  private final String widthRange;

  RasterCommand(String label, int maxBandRows, String bandRange, int documentedWidth,
      String widthRange) {
    this.label = label;
    this.maxBandRows = maxBandRows;
    this.bandRange = bandRange;
    this.documentedWidth = documentedWidth;
    this.widthRange = widthRange;
  }

  /** The command as its manuals write it: {@code GS v 0}, {@code ESC *}, {@code GS ( L}. */
  public String label() {
    return label;
  }

  /** The most rows one band of this command carries: 2,303 for {@code GS v 0}. */
  public int maxBandRows() {
    return maxBandRows;
  }

  /** The widest image its documented range takes: 1,023 dots for {@code ESC *}, 2,400 for {@code GS ( L}. */
  public int documentedWidth() {
    return documentedWidth;
  }

  String bandRange() {
    return bandRange;
  }

  String widthRange() {
    return widthRange;
  }

  /**
   * Bytes of the image's rows in this command, bands of at most {@code bandRows} rows, without
   * the mode commands around them.
   */
  abstract int rowsSize(Raster raster, int bandRows);

  /**
   * Writes the image's rows at {@code out[pos]}, each raster byte XOR {@code flip}, without the
   * mode commands around them; returns the position after them. With {@code marks}, each
   * band's end and each printed row's last byte are noted there.
   */
  abstract int writeRows(Raster raster, int bandRows, int flip, byte[] out, int pos,
      EscPos.Marks marks);

  /**
   * The mode commands a job sends before all of its rows and after them, once however many
   * pieces the rows are sent in: {@code ESC *}'s 24-dot line spacing and its reset; none for the
   * others.
   */
  byte[] modeOn() {
    return new byte[0];
  }

  byte[] modeOff() {
    return new byte[0];
  }
}
