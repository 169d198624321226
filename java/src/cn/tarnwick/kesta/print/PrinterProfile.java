package cn.tarnwick.kesta.print;

import java.util.Objects;

/**
 * What a printer takes: its head width in dots, the command for images and their bands, the feed
 * and cut after a job, how to write to a slow link, and the longest job it accepts. Immutable;
 * made with {@link #builder}, which checks each setting when it is given and the settings
 * together (a band or a head past its command's documented range) at {@link Builder#build}.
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
  /** Dots a millimetre of the heads and of the paper feed (203 dpi), for {@code feedMillimetres}. */
  public static final int DOTS_PER_MM = 8;
  /** The length guard's default: 16,000 dot rows, 2 m at 8 dots/mm. */
  public static final int DEFAULT_MAX_ROWS = 16_000;
  public static final int DEFAULT_BAND_ROWS = 256;
  public static final int DEFAULT_FEED_LINES = 3;
  public static final int DEFAULT_CHUNK_BYTES = 4096;
  /** The longest {@link Builder#bandPause}: a minute. */
  public static final int MAX_BAND_PAUSE_MILLIS = 60_000;
  /**
   * The shortest run of white rows {@link Builder#feedBlank} feeds: 8 rows, a millimetre. Bytes
   * would favour even one row (a 384-dot row is 48 bytes, a feed 3 and the band header it
   * costs 8), but each feed ends a band, and printers that print band by band stop the paper
   * there, which on some heads leaves a faint seam: shorter runs are the leading between lines
   * of text, where a seam shows, while runs of a millimetre or more are the paper between
   * blocks. In {@code ESC *} only whole white 24-row stripes are fed.
   */
  public static final int MIN_FEED_ROWS = 8;
  /** The largest {@link Builder#feedUnitsPerRow}. */
  public static final int MAX_FEED_UNITS_PER_ROW = 8;
  /** The fastest {@link Builder#printSpeed}, in mm/s. */
  public static final int MAX_PRINT_SPEED = 1000;

  private final int headWidth;
  private final RasterCommand command;
  private final int bandRows;
  private final int feedLines;
  private final int feedDots;
  private final Cut cut;
  private final int cutFeed;
  private final int chunkBytes;
  private final int pauseMillis;
  private final int bandPauseMillis;
  private final int maxRows;
  private final boolean lightBits;
  private final boolean justify;
  private final boolean realTimeGuard;
  private final int imageWidthLimit;
  private final boolean feedBlank;
  private final int feedUnitsPerRow;
  private final int receiveBuffer;
  private final int printSpeed;
  private final int linkRate;

  private PrinterProfile(Builder b) {
    headWidth = b.headWidth;
    command = b.command;
    bandRows = b.bandRows;
    feedLines = b.feedLines;
    feedDots = b.feedDots;
    cut = b.cut;
    cutFeed = b.cutFeed;
    chunkBytes = b.chunkBytes;
    pauseMillis = b.pauseMillis;
    bandPauseMillis = b.bandPauseMillis;
    maxRows = b.maxRows;
    lightBits = b.lightBits;
    justify = b.justify;
    realTimeGuard = b.realTimeGuard;
    imageWidthLimit = b.imageWidthLimit;
    feedBlank = b.feedBlank;
    feedUnitsPerRow = b.feedUnitsPerRow;
    receiveBuffer = b.receiveBuffer;
    printSpeed = b.printSpeed;
    linkRate = b.linkRate;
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

  /** Lines fed after the image with {@code ESC d n}; 0 when none (or when fed in dots). */
  public int feedLines() {
    return feedLines;
  }

  /** Dots fed after the image with {@code ESC J n}; 0 when none (or when fed in lines). */
  public int feedDots() {
    return feedDots;
  }

  public Cut cut() {
    return cut;
  }

  /** The {@code n} of a feed-to-cutter cut ({@code GS V 65/66 n}): dots fed past the cutter. */
  public int cutFeed() {
    return cutFeed;
  }

  /** Bytes per write; 0 writes the job at once. */
  public int chunkBytes() {
    return chunkBytes;
  }

  public int pauseMillis() {
    return pauseMillis;
  }

  /** Milliseconds waited after each band but the last, the stream flushed first; 0: none. */
  public int bandPauseMillis() {
    return bandPauseMillis;
  }

  /** The length guard: a job of more dot rows is refused. */
  public int maxRows() {
    return maxRows;
  }

  /** True for printers whose set bit is a light dot; the image bytes are then inverted. */
  public boolean lightBits() {
    return lightBits;
  }

  /**
   * True: a picture narrower than the head is sent at its own width (rounded up to whole bytes)
   * between {@code ESC a n} and {@code ESC a 0}, and the printer places it; false (the default):
   * every row is as wide as the head, white around the picture.
   */
  public boolean justify() {
    return justify;
  }

  /**
   * True: the image data is wrapped in {@code GS ( D} function 20, which turns the real-time
   * commands {@code DLE DC4} fn 1 (pulse a drawer) and fn 2 (power off) off before it and on
   * again after it.
   */
  public boolean realTimeGuard() {
    return realTimeGuard;
  }

  /** The widest image this printer takes in its command: {@link Builder#imageWidthLimit}'s. */
  public int imageWidthLimit() {
    return imageWidthLimit > 0 ? imageWidthLimit : command.documentedWidth();
  }

  /**
   * True: runs of at least {@link #MIN_FEED_ROWS} white rows are sent as {@code ESC J} feeds,
   * not as raster rows (see {@link Builder#feedBlank}); false by default.
   */
  public boolean feedBlank() {
    return feedBlank;
  }

  /** {@code ESC J} units that move the paper one dot row: 1 (the default) or more. */
  public int feedUnitsPerRow() {
    return feedUnitsPerRow;
  }

  /** The printer's receive buffer in bytes; 0 when not declared (no pacing). */
  public int receiveBuffer() {
    return receiveBuffer;
  }

  /** The print speed in mm/s; 0 when not declared. */
  public int printSpeed() {
    return printSpeed;
  }

  /** The link's rate in bytes/s; 0 when not declared. */
  public int linkRate() {
    return linkRate;
  }

  /** True when the writer paces itself by the printer: a receive buffer and a print speed declared. */
  public boolean paced() {
    return receiveBuffer > 0 && printSpeed > 0;
  }

  /** A builder holding this profile's settings. */
  public Builder toBuilder() {
    Builder b = new Builder(headWidth);
    b.command = command;
    b.bandRows = bandRows;
    b.feedLines = feedLines;
    b.feedDots = feedDots;
    b.cut = cut;
    b.cutFeed = cutFeed;
    b.chunkBytes = chunkBytes;
    b.pauseMillis = pauseMillis;
    b.bandPauseMillis = bandPauseMillis;
    b.maxRows = maxRows;
    b.lightBits = lightBits;
    b.justify = justify;
    b.realTimeGuard = realTimeGuard;
    b.imageWidthLimit = imageWidthLimit;
    b.feedBlank = feedBlank;
    b.feedUnitsPerRow = feedUnitsPerRow;
    b.receiveBuffer = receiveBuffer;
    b.printSpeed = printSpeed;
    b.linkRate = linkRate;
    return b;
  }

  @Override
  public boolean equals(Object o) {
    if (this == o) return true;
    if (!(o instanceof PrinterProfile)) return false;
    PrinterProfile p = (PrinterProfile) o;
    return headWidth == p.headWidth && command == p.command && bandRows == p.bandRows
        && feedLines == p.feedLines && feedDots == p.feedDots && cut == p.cut
        && cutFeed == p.cutFeed && chunkBytes == p.chunkBytes && pauseMillis == p.pauseMillis
        && bandPauseMillis == p.bandPauseMillis && maxRows == p.maxRows
        && lightBits == p.lightBits && justify == p.justify && realTimeGuard == p.realTimeGuard
        && imageWidthLimit == p.imageWidthLimit && feedBlank == p.feedBlank
        && feedUnitsPerRow == p.feedUnitsPerRow && receiveBuffer == p.receiveBuffer
        && printSpeed == p.printSpeed && linkRate == p.linkRate;
  }

  @Override
  public int hashCode() {
    return Objects.hash(headWidth, command, bandRows, feedLines, feedDots, cut, cutFeed,
        chunkBytes, pauseMillis, bandPauseMillis, maxRows, lightBits, justify, realTimeGuard,
        imageWidthLimit, feedBlank, feedUnitsPerRow, receiveBuffer, printSpeed, linkRate);
  }

  @Override
  public String toString() {
    return headWidth + "-dot head, " + command + " in bands of " + bandRows + " rows"
        + (justify ? " at the picture's width (ESC a)" : "")
        + (realTimeGuard ? ", DLE DC4 off around the image" : "")
        + (feedDots > 0 ? ", feed " + feedDots + " dots" : ", feed " + feedLines + " lines")
        + ", cut " + cut + (cutFeed > 0 ? " " + cutFeed : "") + ", chunks of " + chunkBytes
        + " bytes " + pauseMillis + " ms apart"
        + (bandPauseMillis > 0 ? ", " + bandPauseMillis + " ms after each band" : "")
        + ", at most " + maxRows + " rows" + (lightBits ? ", 1 = light" : "")
        + (imageWidthLimit > 0 ? ", images up to " + imageWidthLimit + " dots" : "")
        + (feedBlank ? ", white runs fed" : "")
        + (feedUnitsPerRow != 1 ? ", " + feedUnitsPerRow + " ESC J units a row" : "")
        + (receiveBuffer > 0 ? ", a " + receiveBuffer + "-byte receive buffer" : "")
        + (printSpeed > 0 ? ", " + printSpeed + " mm/s" : "")
        + (linkRate > 0 ? ", a link of " + linkRate + " bytes/s" : "");
  }

  /** Settings, each checked when it is given. */
  public static final class Builder {
    private final int headWidth;
    private RasterCommand command = RasterCommand.GS_V0;
    private int bandRows = DEFAULT_BAND_ROWS;
    private int feedLines = DEFAULT_FEED_LINES;
    private int feedDots;
    private Cut cut = Cut.NONE;
    private int cutFeed;
    private int chunkBytes = DEFAULT_CHUNK_BYTES;
    private int pauseMillis;
    private int bandPauseMillis;
    private int maxRows = DEFAULT_MAX_ROWS;
    private boolean lightBits;
    private boolean justify;
    private boolean realTimeGuard;
    private int imageWidthLimit;
    private boolean feedBlank;
    private int feedUnitsPerRow = 1;
    private int receiveBuffer;
    private int printSpeed;
    private int linkRate;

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

    /**
     * Rows per band, 1..65535 (at {@link #build}: at most the command's, 2,303 for
     * {@code GS v 0}); 256 by default (many printers take no more at once).
     */
    public Builder bandRows(int rows) {
      EscPos.checkBandRows(rows);
      this.bandRows = rows;
      return this;
    }

    /** Lines fed after the image ({@code ESC d n}), 0..255, in place of any feed in dots; 3 by default. */
    public Builder feedLines(int lines) {
      if (lines < 0 || lines > 255) {
        throw new IllegalArgumentException("feed of " + lines + " lines; it must be 0..255");
      }
      this.feedLines = lines;
      this.feedDots = 0;
      return this;
    }

    /**
     * Dots fed after the image ({@code ESC J n}, one command per 255), 0..65535, in place of the
     * feed in lines. ESC J counts the vertical motion unit, one dot row on the printers this
     * layer assumes (the ESC * line spacing counts it too).
     */
    public Builder feedDots(int dots) {
      if (dots < 0 || dots > 65535) {
        throw new IllegalArgumentException("feed of " + dots + " dots; it must be 0..65535");
      }
      this.feedDots = dots;
      this.feedLines = 0;
      return this;
    }

    /** {@link #feedDots} of {@code millimetres} × {@value #DOTS_PER_MM}, rounded: 0 up to 8,191 mm. */
    public Builder feedMillimetres(double millimetres) {
      if (!(millimetres >= 0 && millimetres * DOTS_PER_MM <= 65535)) {
        throw new IllegalArgumentException(
            "feed of " + millimetres + " mm; it must be 0 to " + 65535 / DOTS_PER_MM + " mm");
      }
      return feedDots((int) Math.round(millimetres * DOTS_PER_MM));
    }

    /** {@link Cut#NONE} by default. */
    public Builder cut(Cut cut) {
      return cut(cut, 0);
    }

    /**
     * A feed-to-cutter cut ({@link Cut#FEED_FULL}, {@link Cut#FEED_PARTIAL}: {@code GS V 65/66
     * n}) that feeds the printed end to the cutter and {@code feed} dots (0..255) past it; for
     * the other cuts {@code feed} must be 0.
     */
    public Builder cut(Cut cut, int feed) {
      Objects.requireNonNull(cut, "cut is null");
      if (feed < 0 || feed > 255) {
        throw new IllegalArgumentException("cut feed of " + feed + " dots; it must be 0..255");
      }
      if (feed > 0 && !cut.feeds()) {
        throw new IllegalArgumentException(
            "cut feed of " + feed + " dots with " + cut + ", which feeds nothing; use FEED_FULL"
                + " or FEED_PARTIAL");
      }
      this.cut = cut;
      this.cutFeed = feed;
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

    /**
     * A pause after each image band but the last (each {@code ESC *} stripe), 0..60,000 ms, the
     * stream flushed before it: printers with a small buffer print a band before they take the
     * next. 0 (none) by default.
     */
    public Builder bandPause(int millis) {
      if (millis < 0 || millis > MAX_BAND_PAUSE_MILLIS) {
        throw new IllegalArgumentException(
            "band pause of " + millis + " ms; it must be 0.." + MAX_BAND_PAUSE_MILLIS);
      }
      this.bandPauseMillis = millis;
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

    /**
     * Sends a narrower picture at its own width with {@code ESC a} (see
     * {@link PrinterProfile#justify()}); false by default, since some printers ignore
     * {@code ESC a} for images. The preview is the same either way.
     */
    public Builder justify(boolean justify) {
      this.justify = justify;
      return this;
    }

    /**
     * Wraps the image data in {@code GS ( D} function 20 (see
     * {@link PrinterProfile#realTimeGuard()}); false by default.
     */
    public Builder realTimeGuard(boolean guard) {
      this.realTimeGuard = guard;
      return this;
    }

    /**
     * The widest image, in dots, that this printer takes in its command, 1..65535, for printers
     * that take more (or less) than the command's documented range ({@code ESC *} 1,023 dots a
     * line, {@code GS ( L} 2,400); by default that range.
     */
    public Builder imageWidthLimit(int dots) {
      if (dots < 1 || dots > 65535) {
        throw new IllegalArgumentException("image width limit of " + dots + " dots; it must be 1..65535");
      }
      this.imageWidthLimit = dots;
      return this;
    }

    /**
     * Sends runs of at least {@link #MIN_FEED_ROWS} white rows, at the top, between bands, inside
     * a band or at the bottom, as {@code ESC J} feeds ({@link #feedUnitsPerRow} units a row, at
     * most 255 units a command) instead of raster rows; the bands are cut around them. In
     * {@code ESC *} whole white stripes are fed. The dots and the paper's length are the same;
     * the preview is unchanged. False by default.
     */
    public Builder feedBlank(boolean feed) {
      this.feedBlank = feed;
      return this;
    }

    /**
     * How many {@code ESC J} units move the paper one dot row, 1..8: 1 (the default) on the
     * common 203-dpi heads, whose vertical motion unit is a dot row; 2 where the unit is 1/360
     * inch. Applies to the white runs fed and to {@link #feedDots}.
     */
    public Builder feedUnitsPerRow(int units) {
      if (units < 1 || units > MAX_FEED_UNITS_PER_ROW) {
        throw new IllegalArgumentException(
            "ESC J units a row of " + units + "; it must be 1.." + MAX_FEED_UNITS_PER_ROW);
      }
      this.feedUnitsPerRow = units;
      return this;
    }

    /**
     * The printer's receive buffer, in bytes (1 or more; 0: not declared, the default). With
     * {@link #printSpeed} the writer never lets the bytes sent run more than this ahead of what
     * the head can have printed.
     */
    public Builder receiveBuffer(int bytes) {
      if (bytes < 0) {
        throw new IllegalArgumentException(
            "receive buffer of " + bytes + " bytes; it must be 1 or more (0: not declared)");
      }
      this.receiveBuffer = bytes;
      return this;
    }

    /**
     * The print speed, in mm of paper a second at {@value #DOTS_PER_MM} dot rows a mm, 1..1000
     * (0: not declared, the default): how fast the head takes image rows and feeds.
     */
    public Builder printSpeed(int millimetresPerSecond) {
      if (millimetresPerSecond < 0 || millimetresPerSecond > MAX_PRINT_SPEED) {
        throw new IllegalArgumentException(
            "print speed of " + millimetresPerSecond + " mm/s; it must be 1.." + MAX_PRINT_SPEED
                + " (0: not declared)");
      }
      this.printSpeed = millimetresPerSecond;
      return this;
    }

    /**
     * The link's rate, in bytes a second (1 or more; 0: not declared, the default): when the
     * bytes written reach the printer. Declare no more than the link carries: a lower figure only
     * costs time, a higher one can overrun the buffer.
     */
    public Builder linkRate(int bytesPerSecond) {
      if (bytesPerSecond < 0) {
        throw new IllegalArgumentException(
            "link rate of " + bytesPerSecond + " bytes/s; it must be 1 or more (0: not declared)");
      }
      this.linkRate = bytesPerSecond;
      return this;
    }

    /**
     * The profile, once the settings fit the command: bands of at most its rows, a head no wider
     * than it takes.
     */
    public PrinterProfile build() {
      if (bandRows > command.maxBandRows()) {
        throw new IllegalArgumentException(
            "bands of " + bandRows + " rows are more than " + command.label() + " takes ("
                + command.maxBandRows() + " rows, " + command.bandRange() + ")");
      }
      int limit = imageWidthLimit > 0 ? imageWidthLimit : command.documentedWidth();
      if (headWidth > limit) {
        throw new IllegalArgumentException(
            "a " + headWidth + "-dot head is wider than " + command.label() + " takes ("
                + limit + " dots" + (imageWidthLimit > 0 ? ", the profile's limit" : ", "
                + command.widthRange()) + "); give imageWidthLimit(" + headWidth
                + ") if this printer takes more");
      }
      if (receiveBuffer > 0 && printSpeed == 0) {
        throw new IllegalArgumentException(
            "a receive buffer of " + receiveBuffer + " bytes without a print speed: the writer"
                + " paces by both; give printSpeed too");
      }
      return new PrinterProfile(this);
    }
  }
}
