package cn.tarnwick.kesta.tool;

import java.io.IOException;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * dotprint: a picture through libBmpJniUtil as a printing app drives it, with files to look at
 * and an ESC/POS stream for a real printer. See {@link Options#USAGE}.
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
    if (o.input == null) {
      picture = BuiltInPicture.draw(o.width > 0 ? o.width : 384);
      base = "builtin";
    } else {
      picture = Pictures.read(o.input);
      String file = o.input.getFileName().toString();
      int dot = file.lastIndexOf('.');
      base = dot > 0 ? file.substring(0, dot) : file;
    }
    if (o.name != null) base = o.name;
    prepareFolder(o.outDir);

    Pictures.compositeOnWhite(picture.pixels);
    int head = o.headWidth();
    if (o.width > 0) {
      picture = Pictures.scaleToWidth(picture, o.width);
    } else if (picture.width > head) {
      picture = Pictures.scaleToWidth(picture, head);
    }
    if (o.print && picture.height > o.maxRows) {
      err.println(
          "dotprint: the picture prints " + picture.height + " dot rows long ("
              + String.format(java.util.Locale.ROOT, "%.2f", picture.height / 8000.0)
              + " m at 8 dots/mm), more than --max-rows " + o.maxRows
              + "; give --max-rows " + picture.height + " to print it");
      return USAGE;
    }
    int paddedWidth =
        o.paddedWidth > 0
            ? o.paddedWidth
            : o.align != null ? head : PrintRaster.defaultPaddedWidth(picture.width);
    if (paddedWidth < picture.width) {
      err.println(
          "dotprint: --padded-width " + paddedWidth + " is less than the picture's width "
              + picture.width + "; give --width or a wider --padded-width");
      return USAGE;
    }
    out.println(
        "picture: " + (o.input == null ? "built-in" : o.input.toString()) + ", " + picture.width
            + " × " + picture.height);

    if (o.enhance != null) {
      picture = Effects.enhance(picture, o.enhance, o.radius, o.maxGain);
      write(Pictures.toImage(picture), o.outDir.resolve(base + "-enhanced-" + o.enhance + ".png"),
          o.enhance + " enhancement, radius " + o.radius + ", max gain " + o.maxGain);
    }
    if (o.effect != null) {
      picture = Effects.apply(picture, o.effect);
      write(Pictures.toImage(picture), o.outDir.resolve(base + "-" + o.effect + ".png"),
          "effect " + o.effect);
    }
    if (!o.print) return OK;

    if (o.align != null && !o.align.equals("left") && paddedWidth > picture.width) {
      picture = Pictures.place(picture, paddedWidth, o.align);
    }
    PrintRaster raster = PrintRaster.of(picture, paddedWidth);
    String size = raster.paddedWidth + " × " + raster.height + " dots";
    write(raster.preview(), o.outDir.resolve(base + "-print.png"), "as printed, " + size);
    write(raster.packed, o.outDir.resolve(base + ".bin"),
        "packed raster, " + raster.rowBytes() + " bytes a row, 1 = light");
    if (o.pbm) write(raster.pbm(), o.outDir.resolve(base + ".pbm"), "PBM P4, " + size);
    byte[] escpos = null;
    if (o.escpos || o.sendHost != null) escpos = raster.escpos(o.format, o.bandRows);
    if (o.escpos) {
      write(escpos, o.outDir.resolve(base + ".escpos"), "ESC/POS " + o.format);
    }
    if (o.sendHost != null) {
      String where = o.sendHost + ":" + o.sendPort;
      PrinterLink.Outcome sent =
          PrinterLink.send(o.sendHost, o.sendPort, escpos, o.timeoutMillis, o.chunk, o.pauseMillis,
              o.askStatus);
      String handed = "handed over " + sent.bytes + " bytes to " + where;
      if (sent.status != null && sent.status.understood) {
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
