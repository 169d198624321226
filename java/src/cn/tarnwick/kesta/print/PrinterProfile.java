package cn.tarnwick.kesta.print;

import java.util.Objects;

/**
 * What a printer takes: its head width in dots, the command for images and their bands, the feed
 * and cut after a job, how to write to a slow link, and the longest job it accepts. Immutable;
 * made with {@link #builder}.
 *
 * <pre>{@code
 * PrinterProfile printer = PrinterProfile.builder(PrinterProfile.DOTS_58MM)
 *     .command(RasterCommand.GS_V0).bandRows(256)
 *     .feedLines(3).cut(Cut.PARTIAL)
 *     .chunk(512, 20)          // Bluetooth: 512-byte writes, 20 ms apart
 *     .build();
 * }</pre>
 */
public final class PrinterProfile {
  /** Head width of 58 mm printers at 8 dots/mm. */
  public static final int DOTS_58MM = 384;
  /** Head width of 80 mm printers at 8 dots/mm. */
  public static final int DOTS_80MM = 576;
  /** The length guard's default: 16,000 dot rows, 2 m at 8 dots/mm. */
  public static final int DEFAULT_MAX_ROWS = 16_000;
  public static final int DEFAULT_BAND_ROWS = 256;
  public static final int DEFAULT_FEED_LINES = 3;
  public static final int DEFAULT_CHUNK_BYTES = 4096;

  private final int headWidth;
  private final RasterCommand command;
  private final int bandRows;
  private final int feedLines;
  private final Cut cut;
  private final int chunkBytes;
  private final int pauseMillis;
  private final int maxRows;
  private final boolean lightBits;

  private PrinterProfile(Builder b) {
    headWidth = b.headWidth;
    command = b.command;
    bandRows = b.bandRows;
    feedLines = b.feedLines;
    cut = b.cut;
    chunkBytes = b.chunkBytes;
    pauseMillis = b.pauseMillis;
    maxRows = b.maxRows;
    lightBits = b.lightBits;
  }

  /** A profile for a head of {@code headWidth} dots (1..65535), every other setting default. */
  public static Builder builder(int headWidth) {
    return new Builder(headWidth);
  }

  /** Dots a line of the head prints; pictures are fitted to it. */
  public int headWidth() {
    return headWidth;
  }

  public RasterCommand command() {
    return command;
  }

  /** Rows per {@code GS v 0} or {@code GS ( L} band (the latter also fits 65,525 bytes). */
  public int bandRows() {
    return bandRows;
  }

  public int feedLines() {
    return feedLines;
  }

  public Cut cut() {
    return cut;
  }

  /** Bytes per write; 0 writes the job at once. */
  public int chunkBytes() {
    return chunkBytes;
  }

  public int pauseMillis() {
    return pauseMillis;
  }

  /** The length guard: a job of more dot rows is refused. */
  public int maxRows() {
    return maxRows;
  }

  /** True for printers whose set bit is a light dot; the image bytes are then inverted. */
  public boolean lightBits() {
    return lightBits;
  }

  /** A builder holding this profile's settings. */
  public Builder toBuilder() {
    Builder b = new Builder(headWidth);
    b.command = command;
    b.bandRows = bandRows;
    b.feedLines = feedLines;
    b.cut = cut;
    b.chunkBytes = chunkBytes;
    b.pauseMillis = pauseMillis;
    b.maxRows = maxRows;
    b.lightBits = lightBits;
    return b;
  }

  @Override
  public boolean equals(Object o) {
    if (this == o) return true;
    if (!(o instanceof PrinterProfile)) return false;
    PrinterProfile p = (PrinterProfile) o;
    return headWidth == p.headWidth && command == p.command && bandRows == p.bandRows
        && feedLines == p.feedLines && cut == p.cut && chunkBytes == p.chunkBytes
        && pauseMillis == p.pauseMillis && maxRows == p.maxRows && lightBits == p.lightBits;
  }

  @Override
  public int hashCode() {
    return Objects.hash(headWidth, command, bandRows, feedLines, cut, chunkBytes, pauseMillis,
        maxRows, lightBits);
  }

  @Override
  public String toString() {
    return headWidth + "-dot head, " + command + " in bands of " + bandRows + " rows, feed "
        + feedLines + ", cut " + cut + ", chunks of " + chunkBytes + " bytes " + pauseMillis
        + " ms apart, at most " + maxRows + " rows" + (lightBits ? ", 1 = light" : "");
  }

  /** Settings, each checked when it is given. */
  public static final class Builder {
    private final int headWidth;
    private RasterCommand command = RasterCommand.GS_V0;
    private int bandRows = DEFAULT_BAND_ROWS;
    private int feedLines = DEFAULT_FEED_LINES;
    private Cut cut = Cut.NONE;
    private int chunkBytes = DEFAULT_CHUNK_BYTES;
    private int pauseMillis;
    private int maxRows = DEFAULT_MAX_ROWS;
    private boolean lightBits;

    private Builder(int headWidth) {
      if (headWidth < 1 || headWidth > 65535) {
        throw new IllegalArgumentException(
            "head width of " + headWidth + " dots; it must be 1..65535 (58 mm: 384, 80 mm: 576)");
      }
      this.headWidth = headWidth;
    }

    /** {@link RasterCommand#GS_V0} by default. */
    public Builder command(RasterCommand command) {
      this.command = Objects.requireNonNull(command, "command is null");
      return this;
    }

    /** Rows per band, 1..65535; 256 by default (many printers take no more at once). */
    public Builder bandRows(int rows) {
      EscPos.checkBandRows(rows);
      this.bandRows = rows;
      return this;
    }

    /** Lines fed after the image ({@code ESC d n}), 0..255; 3 by default. */
    public Builder feedLines(int lines) {
      if (lines < 0 || lines > 255) {
        throw new IllegalArgumentException("feed of " + lines + " lines; it must be 0..255");
      }
      this.feedLines = lines;
      return this;
    }

    /** {@link Cut#NONE} by default. */
    public Builder cut(Cut cut) {
      this.cut = Objects.requireNonNull(cut, "cut is null");
      return this;
    }

    /**
     * Writes of {@code bytes} (0: all at once; 4096 by default), {@code pauseMillis} apart
     * (0 by default).
     */
    public Builder chunk(int bytes, int pauseMillis) {
      ChunkedWriter.check(bytes, pauseMillis);
      this.chunkBytes = bytes;
      this.pauseMillis = pauseMillis;
      return this;
    }

    /** The length guard, 1 or more; 16,000 rows (2 m) by default. */
    public Builder maxRows(int rows) {
      if (rows < 1) {
        throw new IllegalArgumentException("maxRows is " + rows + "; it must be 1 or more");
      }
      this.maxRows = rows;
      return this;
    }

    /** For printers whose set bit is a light dot; false by default (1 = black). */
    public Builder lightBits(boolean lightBits) {
      this.lightBits = lightBits;
      return this;
    }

    public PrinterProfile build() {
      return new PrinterProfile(this);
    }
  }
}
