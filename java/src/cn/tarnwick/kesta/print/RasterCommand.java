package cn.tarnwick.kesta.print;

/** The ESC/POS command that carries the dots. */
public enum RasterCommand {
  /** {@code GS v 0}, raster bit image, in bands of rows: what most printers take. */
  GS_V0 {
    @Override
    int size(Raster raster, int bandRows) {
      return EscPos.gsV0Size(raster, bandRows);
    }

    @Override
    int write(Raster raster, int bandRows, int flip, byte[] out, int pos) {
      return EscPos.gsV0(raster, bandRows, flip, out, pos);
    }
  },
  /** {@code ESC *} 24-dot double density columns: older printers without {@code GS v 0}. */
  ESC_STAR {
    @Override
    int size(Raster raster, int bandRows) {
      return EscPos.escStarSize(raster);
    }

    @Override
    int write(Raster raster, int bandRows, int flip, byte[] out, int pos) {
      return EscPos.escStar(raster, flip, out, pos);
    }
  },
  /**
   * {@code GS ( L} function 112 (store a band in the graphics buffer) and function 50 (print
   * it): the graphics format newer printers prefer; each band holds at most 65,525 data bytes.
   */
  GS_L {
    @Override
    int size(Raster raster, int bandRows) {
      return EscPos.gsLSize(raster, bandRows);
    }

    @Override
    int write(Raster raster, int bandRows, int flip, byte[] out, int pos) {
      return EscPos.gsL(raster, bandRows, flip, out, pos);
    }
  };

  /** Bytes of the image in this command, bands of at most {@code bandRows} rows. */
  abstract int size(Raster raster, int bandRows);

  /**
   * Writes the image at {@code out[pos]}, each raster byte XOR {@code flip}; returns the position
   * after it.
   */
  abstract int write(Raster raster, int bandRows, int flip, byte[] out, int pos);
}
