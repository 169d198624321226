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
    int size(Raster raster, int bandRows) {
      return EscPos.gsV0Size(raster, bandRows);
    }

    @Override
    int writeRows(Raster raster, int bandRows, int flip, byte[] out, int pos, EscPos.Marks marks) {
      return EscPos.gsV0(raster, bandRows, flip, out, pos, marks);
    }

    @Override
    int bands(Raster raster, int bandRows) {
      return EscPos.bands(raster.height(), bandRows);
    }
  },
  /** {@code ESC *} 24-dot double density columns: older printers without {@code GS v 0}. */
  ESC_STAR("ESC *", 65535, "bands do not apply: 24-row stripes", 3 * 256 + 255, "nH ≤ 3") {
    @Override
    int size(Raster raster, int bandRows) {
      return EscPos.escStarSize(raster);
    }

    @Override
    int rowsSize(Raster raster, int bandRows) {
      return EscPos.escStarSize(raster) - 5;
    }

    @Override
    int writeRows(Raster raster, int bandRows, int flip, byte[] out, int pos, EscPos.Marks marks) {
      return EscPos.escStarStripes(raster, flip, out, pos, marks);
    }

    @Override
    int write(Raster raster, int bandRows, int flip, byte[] out, int pos, EscPos.Marks marks) {
      return EscPos.escStar(raster, flip, out, pos, marks);
    }

    @Override
    int bands(Raster raster, int bandRows) {
      return EscPos.bands(raster.height(), EscPos.STRIPE_ROWS);
    }
  },
  /**
   * {@code GS ( L} function 112 (store a band in the graphics buffer) and function 50 (print
   * it): the graphics format newer printers prefer; each band holds at most 65,525 data bytes.
   */
  GS_L("GS ( L", 65535, "yL + 256·yH", 2400, "what many printers take") {
    @Override
    int size(Raster raster, int bandRows) {
      return EscPos.gsLSize(raster, bandRows);
    }

    @Override
    int writeRows(Raster raster, int bandRows, int flip, byte[] out, int pos, EscPos.Marks marks) {
      return EscPos.gsL(raster, bandRows, flip, out, pos, marks);
    }

    @Override
    int bands(Raster raster, int bandRows) {
      return EscPos.bands(raster.height(), EscPos.gsLBandRows(raster.rowBytes(), bandRows));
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

  /** Bytes of the image in this command, bands of at most {@code bandRows} rows. */
  abstract int size(Raster raster, int bandRows);

  /** Bytes of the rows alone, without the mode commands around them ({@code ESC *}'s spacing). */
  int rowsSize(Raster raster, int bandRows) {
    return size(raster, bandRows);
  }

  /**
   * Writes the image's rows at {@code out[pos]}, each raster byte XOR {@code flip}, without the
   * mode commands around them; returns the position after them. With {@code marks}, each
   * band's end and each printed row's last byte are noted there.
   */
  abstract int writeRows(Raster raster, int bandRows, int flip, byte[] out, int pos,
      EscPos.Marks marks);

  /** The whole image command: {@link #writeRows} with the mode commands it needs around it. */
  int write(Raster raster, int bandRows, int flip, byte[] out, int pos, EscPos.Marks marks) {
    return writeRows(raster, bandRows, flip, out, pos, marks);
  }

  /** The bands (for {@code ESC *} the stripes) the image is sent in. */
  abstract int bands(Raster raster, int bandRows);
}
