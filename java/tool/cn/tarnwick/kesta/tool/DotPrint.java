package cn.tarnwick.kesta.tool;

import java.io.IOException;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import cn.tarnwick.kesta.print.Align;
import cn.tarnwick.kesta.print.Effect;
import cn.tarnwick.kesta.print.Enhancement;
import cn.tarnwick.kesta.print.JobTooLongException;
import cn.tarnwick.kesta.print.PrintJob;
import cn.tarnwick.kesta.print.PrinterProfile;
import cn.tarnwick.kesta.print.Raster;
import cn.tarnwick.kesta.print.RasterCommand;
import cn.tarnwick.kesta.print.ToneCurve;

/**
 * dotprint: a picture through libBmpJniUtil's print layer as a printing app drives it, with files
 * to look at and an ESC/POS stream for a real printer. See {@link Options#USAGE}. The tool's own
 * part is reading picture files, writing the files, the command line and the printer link.
 */
public final class DotPrint {
  static final int OK = 0;
  static final int FAILED = 1;
  static final int USAGE = 2;
  static final int UNREADABLE = 3;
  static final int NOT_SENT = 4;

  private final PrintStream out;
  private final PrintStream err;

  private DotPrint(PrintStream out, PrintStream err) {
    this.out = out;
    this.err = err;
  }

  public static void main(String[] args) {
    System.exit(run(args, System.out, System.err));
  }

  /** Runs the tool and returns its exit status. */
  static int run(String[] args, PrintStream out, PrintStream err) {
    Options options;
    try {
      options = Options.parse(args);
    } catch (UsageException e) {
      err.println("dotprint: " + e.getMessage());
      err.println("Try 'dotprint --help'.");
      return USAGE;
    }
    if (options.help) {
      out.print(Options.USAGE);
      return OK;
    }
    DotPrint tool = new DotPrint(out, err);
    try {
      return tool.execute(options);
    } catch (Pictures.UnreadableException e) {
      err.println("dotprint: " + e.getMessage());
      return UNREADABLE;
    } catch (PrinterLink.SendException e) {
      err.println("dotprint: " + e.getMessage());
      return NOT_SENT;
    } catch (UncheckedIOException e) {
      err.println("dotprint: " + e.getMessage() + ": " + e.getCause().getMessage());
      return FAILED;
    } catch (IOException e) {
      err.println("dotprint: " + e.getMessage());
      return FAILED;
    } catch (JobTooLongException e) {
      err.println("dotprint: " + e.getMessage());
      return USAGE;
    } catch (IllegalArgumentException e) {
      // The library refuses sizes it cannot hold (the raster of a very tall picture, say).
      err.println("dotprint: " + e.getMessage());
      return FAILED;
    } catch (OutOfMemoryError e) {
      err.println("dotprint: out of memory (" + e.getMessage() + "); try a smaller --width");
      return FAILED;
    }
  }

  private int execute(Options o)
      throws Pictures.UnreadableException, PrinterLink.SendException, IOException {
    Pictures.Picture picture;
    String base;
    if (o.feedCheck) {
      picture = feedCheck(o.width > 0 ? o.width : o.headWidth());
      base = "feed-check";
    } else if (o.input == null) {
      picture = BuiltInPicture.draw(o.width > 0 ? o.width : Options.DEFAULT_HEAD);
      base = "builtin";
    } else {
      picture = Pictures.read(o.input);
      String file = o.input.getFileName().toString();
      int dot = file.lastIndexOf('.');
      base = dot > 0 ? file.substring(0, dot) : file;
    }
    if (o.name != null) base = o.name;

    // The size it prints at: --width or --paper's, else fitted to the head, never enlarged.
    int head = o.headWidth();
    int w = o.width > 0 ? o.width : Math.min(picture.width, head);
    int paddedWidth =
        o.paddedWidth > 0 ? o.paddedWidth : o.align != null || o.justify ? head : (w + 7) / 8 * 8;
    if (paddedWidth < w) {
      err.println(
          "dotprint: --padded-width " + paddedWidth + " is less than the picture's width "
              + w + "; give --width or a wider --padded-width");
      return USAGE;
    }
    // The head the layer prints for is the raster's width: the picture at the left of it
    // unless --align places it. Without the print path there is no job to guard the length of.
    RasterCommand command = Options.FORMATS.get(o.format);
    int limit = o.imageWidthLimit > 0 ? o.imageWidthLimit : command.documentedWidth();
    if (o.print && paddedWidth > limit) {
      err.println("dotprint: the raster is " + paddedWidth + " dots wide, more than --format "
          + o.format + " takes (" + limit + " dots"
          + (o.imageWidthLimit > 0 ? ", --image-width-limit" : "") + "); give --image-width-limit "
          + paddedWidth + " if the printer takes more");
      return USAGE;
    }
    PrinterProfile printer;
    try {
      printer = o.print ? profile(o, paddedWidth)
          : PrinterProfile.builder(paddedWidth).maxRows(Integer.MAX_VALUE).build();
    } catch (IllegalArgumentException e) {
      // What the printer's command does not take: a band or a head past its range.
      err.println("dotprint: " + e.getMessage());
      return USAGE;
    }
    PrintJob.Builder builder =
        PrintJob.builder(picture.pixels, picture.width, picture.height)
            .width(w)
            .background(o.background)
            .align(o.align == null ? Align.LEFT : Options.ALIGNMENTS.get(o.align))
            .effect(o.effect == null ? Effect.NONE : Options.EFFECTS.get(o.effect))
            .tone(o.gamma == 1 ? ToneCurve.IDENTITY : ToneCurve.gamma(o.gamma))
            .halftone(Options.HALFTONES.get(o.halftone));
    if (o.threshold >= 0) builder.threshold(o.threshold);
    if (o.enhance != null) {
      builder.enhance(o.enhance.equals("text") ? Enhancement.TEXT : Enhancement.IMAGE, o.radius,
          o.maxGain);
    }
    PrintJob.Stages stages;
    try {
      stages = builder.stages(printer); // the length guard, before anything is scaled or written
    } catch (JobTooLongException e) {
      err.println(
          "dotprint: the picture prints " + e.rows() + " dot rows long ("
              + String.format(java.util.Locale.ROOT, "%.2f", e.rows() / 8000.0)
              + " m at 8 dots/mm), more than --max-rows " + e.maxRows()
              + "; give --max-rows " + e.rows() + " to print it");
      return USAGE;
    } catch (IllegalArgumentException e) {
      // Sizes the options ask for and the layer refuses: a radius past the picture, say.
      err.println("dotprint: " + e.getMessage());
      return USAGE;
    }
    prepareFolder(o.outDir);

    int h = stages.height();
    out.println(
        "picture: " + (o.feedCheck ? "the ESC J unit's test page"
            : o.input == null ? "built-in" : o.input.toString()) + ", " + w + " × "
            + h);
    if (o.enhance != null) {
      write(new Pictures.Picture(stages.enhanced(), w, h),
          o.outDir.resolve(base + "-enhanced-" + o.enhance + ".png"),
          o.enhance + " enhancement, radius " + o.radius + ", max gain " + o.maxGain);
    }
    if (o.effect != null) {
      write(new Pictures.Picture(stages.picture(), w, h),
          o.outDir.resolve(base + "-" + o.effect + ".png"), "effect " + o.effect);
    }
    if (!o.print) return OK;

    PrintJob job = stages.job();
    Raster raster = job.raster();
    String size = raster.width() + " × " + raster.height() + " dots";
    write(Pictures.previewImage(job.preview(), job.width(), job.height()),
        o.outDir.resolve(base + "-print.png"), "as printed, " + size);
    write(raster.bytesOneIsLight(), o.outDir.resolve(base + ".bin"),
        "packed raster, " + raster.rowBytes() + " bytes a row, 1 = light");
    if (o.pbm) write(Pictures.pbm(raster), o.outDir.resolve(base + ".pbm"), "PBM P4, " + size);
    byte[] escpos = null;
    if (o.escpos || o.sendHost != null) escpos = job.escPos();
    if (printer.paced() && job.leastReceiveBuffer() > printer.receiveBuffer()) {
      // Refused before anything is written or sent.
      err.println("dotprint: --printer-buffer " + printer.receiveBuffer() + " holds less than"
          + " one printed row of this job (" + job.leastReceiveBuffer() + " bytes in --format "
          + o.format + "); nothing was sent");
      return USAGE;
    }
    if (o.escpos) {
      write(escpos, o.outDir.resolve(base + ".escpos"), "ESC/POS " + o.format);
    }
    boolean summary = o.feedBlank || o.printerBuffer > 0 || o.printerSpeed > 0 || o.linkRate > 0;
    if (summary) out.println(summary(job, printer));
    if (o.sendHost != null) {
      String where = o.sendHost + ":" + o.sendPort;
      PrinterLink.Outcome sent = printer.paced()
          ? PrinterLink.send(o.sendHost, o.sendPort, escpos.length, job::writeTo,
              o.timeoutMillis, o.askStatus)
          : PrinterLink.send(o.sendHost, o.sendPort, escpos, o.timeoutMillis,
              printer.chunkBytes(), printer.pauseMillis(), o.askStatus);
      String handed = "handed over " + sent.bytes + " bytes to " + where;
      if (sent.status != null
          && sent.status.reply() == cn.tarnwick.kesta.print.PrinterStatus.Reply.STATUS) {
        if (!sent.status.canPrint()) {
          out.println(handed);
          err.println("dotprint: the printer at " + where + " reports: " + sent.status
              + "; the job waits in it or is lost");
          return NOT_SENT;
        }
        out.println(handed + "; the printer reports: " + sent.status);
      } else if (sent.status != null) {
        out.println(handed + " (it answered the status queries with " + sent.status
            + ", so whether it prints is not known)");
      } else {
        out.println(handed + " (the printer closed the connection after reading them"
            + (o.askStatus ? "; it answered no status query, so whether it prints is not known)"
                : ")"));
      }
    }
    return OK;
  }

  /**
   * What the job costs: its bytes, what the feeds save, and at the rates given the seconds the
   * link needs for the bytes and the head for the paper.
   */
  static String summary(PrintJob job, PrinterProfile printer) {
    int bytes = job.escPos().length;
    StringBuilder s = new StringBuilder("job: " + bytes + " bytes");
    if (printer.feedBlank()) {
      int saved = job.bytesSavedByFeeds();
      s.append(String.format(java.util.Locale.ROOT, ", %d saved by feeds (%.1f %%)", saved,
          100.0 * saved / (bytes + saved)));
    }
    int rows = job.paperRows();
    s.append(String.format(java.util.Locale.ROOT, ", %d dot rows of paper (%.1f mm)", rows,
        rows / (double) PrinterProfile.DOTS_PER_MM));
    if (printer.linkRate() > 0) {
      s.append(String.format(java.util.Locale.ROOT, "; the link needs %.2f s at %d bytes/s",
          (double) bytes / printer.linkRate(), printer.linkRate()));
    }
    if (printer.printSpeed() > 0) {
      s.append(String.format(java.util.Locale.ROOT, "; the head needs %.2f s at %d mm/s",
          rows / (double) (printer.printSpeed() * PrinterProfile.DOTS_PER_MM),
          printer.printSpeed()));
    }
    if (printer.paced()) s.append("; paced by a " + printer.receiveBuffer() + "-byte buffer");
    return s.toString();
  }

  /**
   * The ESC J unit's test page, {@code width} dots wide: three marks (16-row bars over the left
   * half) 416 rows apart, the 400 rows between the first two white (fed with --feed-blank),
   * between the last two a one-dot line at the right edge, so that they print as raster rows.
   * Both gaps measure 52 mm at 8 dots a mm when the feed unit is right.
   */
  static Pictures.Picture feedCheck(int width) {
    int height = 3 * 16 + 2 * 400;
    int[] p = new int[width * height];
    java.util.Arrays.fill(p, 0xFFFFFFFF);
    for (int mark = 0; mark < 3; mark++) {
      for (int y = mark * 416; y < mark * 416 + 16; y++) {
        java.util.Arrays.fill(p, y * width, y * width + Math.max(1, width / 2), 0xFF000000);
      }
    }
    for (int y = 416 + 16; y < 2 * 416; y++) p[y * width + width - 1] = 0xFF000000;
    return new Pictures.Picture(p, width, height);
  }

  /** The printer as the options describe it, {@code headWidth} dots wide. */
  static PrinterProfile profile(Options o, int headWidth) {
    PrinterProfile.Builder b =
        PrinterProfile.builder(headWidth)
            .command(Options.FORMATS.get(o.format))
            .feedLines(o.feedLines)
            .cut(Options.CUTS.get(o.cut), o.cutFeed)
            .chunk(o.chunk, o.pauseMillis)
            .maxRows(o.maxRows)
            .lightBits(o.lightBits)
            .justify(o.justify)
            .realTimeGuard(o.realTimeGuard)
            .feedBlank(o.feedBlank)
            .feedUnitsPerRow(o.feedUnits)
            .receiveBuffer(o.printerBuffer)
            .printSpeed(o.printerSpeed)
            .linkRate(o.linkRate);
    if (o.feedDots >= 0) b.feedDots(o.feedDots);
    if (o.imageWidthLimit > 0) b.imageWidthLimit(o.imageWidthLimit);
    if (o.feedMm >= 0) b.feedMillimetres(o.feedMm);
    // gs-l's default band is as many rows as one command carries; gs-v-0's is 256.
    if (o.bandRows > 0) {
      b.bandRows(o.bandRows);
    } else if (o.format.equals("gs-l")) {
      b.bandRows(65535);
    }
    return b.build();
  }

  private void write(Pictures.Picture picture, Path file, String what) {
    write(Pictures.toImage(picture), file, what);
  }

  /**
   * Makes the output folder and proves that it takes files, so that a folder that cannot be
   * written stops the tool before anything is written, with the reason.
   */
  static void prepareFolder(Path dir) throws IOException {
    String what = "output folder " + dir;
    if (Files.exists(dir) && !Files.isDirectory(dir)) {
      throw new IOException(what + ": is a file, not a folder");
    }
    try {
      Files.createDirectories(dir);
    } catch (IOException e) {
      throw new IOException(what + ": cannot be made (" + reason(e, dir) + ")", e);
    }
    Path probe;
    try {
      probe = Files.createTempFile(dir, ".dotprint-", ".probe");
    } catch (IOException e) {
      throw new IOException(what + ": takes no files (" + reason(e, dir) + ")", e);
    }
    Files.deleteIfExists(probe);
  }

  /** What the system said, or what can be told about the place when it said nothing. */
  static String reason(IOException e, Path dir) {
    if (e instanceof java.nio.file.AccessDeniedException) return "permission denied";
    if (e instanceof java.nio.file.FileSystemException) {
      String why = ((java.nio.file.FileSystemException) e).getReason();
      if (why != null) return why;
    }
    Path at = dir.toAbsolutePath();
    while (at != null && !Files.exists(at)) at = at.getParent();
    if (at == null) return e.toString();
    if (!Files.isDirectory(at)) return at + " is a file, not a folder";
    try {
      java.nio.file.FileStore store = Files.getFileStore(at);
      if (store.isReadOnly()) return at + " is on a read-only file system";
      if (!Files.isWritable(at)) return "permission denied in " + at;
      return at + " is on a " + store.type() + " file system, which takes no new folders or files";
    } catch (IOException again) {
      return e.getClass().getSimpleName() + " " + e.getMessage();
    }
  }

  private void write(java.awt.image.BufferedImage image, Path file, String what) {
    Pictures.writePng(image, file);
    out.println("wrote " + file + " (" + what + ")");
  }

  private void write(byte[] bytes, Path file, String what) throws IOException {
    try {
      Files.write(file, bytes);
    } catch (IOException e) {
      throw new IOException(file + ": cannot be written (" + e.getMessage() + ")", e);
    }
    out.println("wrote " + file + " (" + what + ")");
  }
}
