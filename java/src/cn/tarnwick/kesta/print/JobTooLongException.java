package cn.tarnwick.kesta.print;

/**
 * A job has more dot rows than its printer profile allows ({@link PrinterProfile#maxRows()}).
 * Nothing was prepared and nothing written; raise the limit if the length is meant.
 */
public final class JobTooLongException extends IllegalArgumentException {
  private static final long serialVersionUID = 1L;

  private final long rows;
  private final int maxRows;

  JobTooLongException(long rows, int maxRows, int width, int height, int printWidth) {
    super(String.format(java.util.Locale.ROOT,
        "a %d × %d picture prints as %d × %d dots, %d rows (%.2f m at 8 dots/mm); the limit is"
            + " %d rows: raise PrinterProfile.Builder.maxRows to print it",
        width, height, printWidth, rows, rows, rows / 8000.0, maxRows));
    this.rows = rows;
    this.maxRows = maxRows;
  }

  /** The dot rows the job would have taken. */
  public long rows() {
    return rows;
  }

  /** The limit it exceeded. */
  public int maxRows() {
    return maxRows;
  }
}
