package cn.tarnwick.kesta.tool;

import cn.tarnwick.kesta.print.PrinterProfile;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;

/** The tool's command line, parsed and checked. */
final class Options {
  static final int DEFAULT_PORT = 9100;
  // Far beyond any print head; keeps a typo from asking for gigabytes.
  static final int MAX_WIDTH = 16384;
  // A 58 mm head: what the picture is fitted to when neither --paper nor --width is given.
  static final int DEFAULT_HEAD = PrinterProfile.DOTS_58MM;
  // A window far wider than any picture this tool prints adds nothing but work.
  static final int MAX_RADIUS = 1000;

  static final List<String> FORMATS = List.of("gs-v-0", "esc-star", "gs-l");
  static final List<String> HALFTONES = List.of("dither", "threshold", "ordered", "atkinson");
  static final List<String> CUTS = List.of("none", "full", "partial", "feed-full", "feed-partial");
  static final List<String> ALIGNMENTS = List.of("left", "centre", "center", "right");

  static final List<String> EFFECTS =
      List.of("gray", "single", "ink", "negative", "relief", "strokes", "strokes-dark", "sketch");

  Path input; // null: the built-in picture
  Path outDir = Paths.get("out");
  String name; // base of the output file names; null: from the input
  int width; // scale to this width; 0: fit to the head, keeping narrower pictures
  int paper; // the head width --paper names; 0: not given
  int paddedWidth; // 0: the next multiple of 8
  String effect; // null: none
  String enhance; // null, "text" or "image"
  int radius = 7;
  int maxGain = 4;
  boolean print = true;
  boolean pbm;
  boolean escpos;
  String sendHost; // null: nothing is sent
  int sendPort = DEFAULT_PORT;
  int timeoutMillis = 5000;
  boolean askStatus = true;
  String format = "gs-v-0";
  String halftone = "dither";
  int threshold = -1; // --threshold's level; -1: the layer's default
  double gamma = 1; // tone curve; 1: none
  String cut = "none";
  int cutFeed; // dots past the cutter of a feed-to-cutter cut
  int feedDots = -1; // --feed-dots; -1: not given
  double feedMm = -1; // --feed-mm; -1: not given
  boolean feedLinesGiven;
  boolean justify;
  boolean halftoneGiven;
  boolean realTimeGuard;
  int imageWidthLimit; // 0: the format's documented range
  int feedLines = PrinterProfile.DEFAULT_FEED_LINES;
  int background = 0xFFFFFF;
  boolean lightBits;
  int bandRows; // 0: the format's default (256 for gs-v-0, as many as fit for gs-l)
  String align; // null: left, the raster as wide as the picture
  int maxRows = PrinterProfile.DEFAULT_MAX_ROWS;
  int chunk; // bytes per write to the printer; 0: the whole job at once
  int pauseMillis; // between chunks
  boolean help;

  /**
   * The print head's width in dots: --paper's, else the --width asked for when it is wider than
   * a 58 mm head, else a 58 mm head.
   */
  int headWidth() {
    if (paper > 0) return paper;
    if (width > DEFAULT_HEAD) return (width + 7) / 8 * 8;
    return DEFAULT_HEAD;
  }

  static final String USAGE =
      String.join(
          "\n",
          "usage: dotprint [options] [PICTURE]",
          "",
          "Runs a picture (PNG, JPEG, GIF or BMP; without one, a built-in test picture) through",
          "libBmpJniUtil's print layer (cn.tarnwick.kesta.print) as a printing app would:",
          "transparency put on white, area-averaging scaling, optional enhancement and effect,",
          "then convertGray -> tone curve -> doDither (or convertSingle) ->",
          "convertArgbToGrayscale -> createRawMonochromeData -> ESC/POS. A picture file that is",
          "cut short or damaged is refused (exit 3) and nothing is written.",
          "",
          "Printer:",
          "  --paper 58|80          a " + PrinterProfile.DOTS_58MM + "-dot (58 mm) or "
              + PrinterProfile.DOTS_80MM + "-dot (80 mm) head; the picture is",
          "                         scaled to the head's width",
          "  --width DOTS           scale to DOTS wide, keeping the aspect ratio (with --paper:",
          "                         at most the head's width)",
          "                         Without either: a " + DEFAULT_HEAD
              + "-dot head; wider pictures are fitted",
          "                         to it, narrower ones keep their size",
          "  --padded-width DOTS    raster row width, a multiple of 8, at least the picture's",
          "                         width and at most the head's (default: the width rounded",
          "                         up to a multiple of 8)",
          "  --align left|centre|right",
          "                         place the picture in the head: the raster is then as",
          "                         wide as the head (or --padded-width)",
          "  --format FORMAT        the printer's image command: gs-v-0 (GS v 0 raster, the",
          "                         default), esc-star (ESC * 24-dot columns, for old",
          "                         printers) or gs-l (GS ( L graphics, for newer ones)",
          "  --band ROWS            rows per image command (gs-v-0: default "
              + PrinterProfile.DEFAULT_BAND_ROWS + "; gs-l:",
          "                         default as many as fit in 65535 bytes)",
          "  --image-width-limit DOTS",
          "                         the widest image the printer takes in --format, for",
          "                         printers past the documented range (esc-star "
              + DotPrint.FORMATS.get("esc-star").documentedWidth() + ", gs-l "
              + DotPrint.FORMATS.get("gs-l").documentedWidth() + " dots)",
          "  --max-rows ROWS        refuse a job longer than ROWS dot rows (default "
              + PrinterProfile.DEFAULT_MAX_ROWS + ",",
          "                         2 m of paper at 8 dots/mm)",
          "  --cut none|full|partial|feed-full|feed-partial",
          "                         cut the paper after the job (GS V; default none);",
          "                         feed-full and feed-partial feed the printed end to the",
          "                         cutter first (GS V 65/66 n)",
          "  --cut-feed DOTS        with feed-full or feed-partial: DOTS (0 to 255) more",
          "                         past the cutter (default 0)",
          "  --feed LINES           lines fed after the job (ESC d; default "
              + PrinterProfile.DEFAULT_FEED_LINES + ")",
          "  --feed-dots DOTS       dot rows fed after the job instead (ESC J; 0 to 65535)",
          "  --feed-mm MM           millimetres fed after the job instead (ESC J, "
              + PrinterProfile.DOTS_PER_MM + " dots a mm)",
          "  --justify              send a narrower picture at its own width and let the",
          "                         printer place it (ESC a), not padded to the head: fewer",
          "                         bytes; some printers ignore ESC a for images. The raster",
          "                         is as wide as the head, as with --align",
          "  --real-time-guard      turn the real-time commands DLE DC4 1 and 2 (drawer",
          "                         pulse, power off) off around the image (GS ( D), so that",
          "                         image bytes that look like them do not act",
          "  --light-bits           for printers whose set bit is a light dot",
          "Picture:",
          "  --background RRGGBB    the colour under transparent pixels (default FFFFFF)",
          "  --halftone dither|threshold|ordered|atkinson",
          "                         Floyd-Steinberg (doDither, the default: photos), a hard",
          "                         threshold (text, logos, codes), ordered 8x8 Bayer (no",
          "                         worms, the same on every print) or Atkinson (lighter",
          "                         highlights)",
          "  --threshold N          the threshold's level, 0 to 256: gray below N prints",
          "                         black (default " + cn.tarnwick.kesta.print.Halftone.DEFAULT_THRESHOLD
              + "); implies --halftone threshold",
          "  --gamma G              tone curve before the halftone: below 1 lightens the mid",
          "                         tones, for printers whose dots spread (default 1: none)",
          "  --enhance text|image   enhancement before the effect (text: gray first, then",
          "                         wordEnhance; image: ImageEnhance per channel). The picture",
          "                         is extended at its edges by the radius first and cut back",
          "                         after, so no border is left unenhanced. What wordEnhance",
          "                         computes: it divides the window's mean and variance by the",
          "                         window's pixel count twice, so its gain nearly always",
          "                         reaches --max-gain and the result is close to max-gain x",
          "                         value: a brightening, not a local contrast stretch (with",
          "                         the defaults, every gray of 64 or more comes out within",
          "                         four levels of white)",
          "  --radius R             enhancement window radius, 1 to 1000 (default 7; the",
          "                         window is 2R+1 wide)",
          "  --max-gain G           enhancement gain cap, 1 or more (default 4)",
          "  --effect NAME          gray, single, ink, negative, relief, strokes (light on",
          "                         dark), strokes-dark (dark on light) or sketch; writes",
          "                         NAME's preview PNG",
          "  --no-print             stop after the effect: no print path, no raster files",
          "Output:",
          "  -o, --out DIR          folder of the output files (default: out)",
          "  --name BASE            base of the file names (default: the picture's name,",
          "                         or 'builtin')",
          "  --pbm                  also write BASE.pbm (PBM P4, 1 = black)",
          "  --escpos               also write BASE.escpos, the ESC/POS stream",
          "  --send HOST[:PORT]     send the ESC/POS stream to a network printer over raw TCP",
          "                         (port 9100 unless given; [v6addr]:PORT for IPv6), then ask",
          "                         its state (DLE EOT 1 to 4) and report online, paper out,",
          "                         cover open or error; 'handed over' when the printer took",
          "                         the job but told nothing more",
          "  --chunk BYTES          --send: write the job in pieces of BYTES (default: all",
          "                         at once); for links that drop data when flooded",
          "  --pause MS             --send: wait MS milliseconds between the pieces",
          "  --no-status            --send: ask nothing after the job; wait for the printer to",
          "                         close the connection",
          "  --timeout SECONDS      --send: limit for the connection, for any stall while",
          "                         writing and for the answer after the job (default 5)",
          "  -h, --help             this text",
          "",
          "Always written unless --no-print: BASE-print.png (the dots exactly as printed,",
          "drawn from the packed bits) and BASE.bin (the packed raster as the library makes",
          "it: rows of paddedWidth/8 bytes, first dot in bit 7, 1 = light).",
          "Exit status: 0 done, 2 bad command line, 3 picture missing, unreadable, cut short",
          "or damaged, 4 printer not reached, did not take the job or reports it cannot print,",
          "1 any other failure (an output folder that cannot be written, say).",
          "");

  static Options parse(String[] args) throws UsageException {
    Options o = new Options();
    for (int i = 0; i < args.length; i++) {
      String a = args[i];
      switch (a) {
        case "-h":
        case "--help":
          o.help = true;
          break;
        case "--paper":
          {
            String v = value(args, ++i, a);
            if (v.equals("58") || v.equals("58mm")) {
              o.paper = PrinterProfile.DOTS_58MM;
            } else if (v.equals("80") || v.equals("80mm")) {
              o.paper = PrinterProfile.DOTS_80MM;
            } else {
              throw new UsageException("--paper takes 58 or 80, not '" + v + "'");
            }
            break;
          }
        case "--width":
          o.width = positive(args, ++i, a);
          if (o.width > MAX_WIDTH) {
            throw new UsageException("--width is at most " + MAX_WIDTH + " dots, not " + o.width);
          }
          break;
        case "--padded-width":
          o.paddedWidth = positive(args, ++i, a);
          if (o.paddedWidth % 8 != 0) {
            throw new UsageException(
                "--padded-width must be a multiple of 8 so that every row starts on a byte, not "
                    + o.paddedWidth);
          }
          break;
        case "--effect":
          o.effect = value(args, ++i, a);
          if (!EFFECTS.contains(o.effect)) {
            throw new UsageException(
                "unknown effect '" + o.effect + "'; one of " + String.join(", ", EFFECTS));
          }
          break;
        case "--enhance":
          o.enhance = value(args, ++i, a);
          if (!o.enhance.equals("text") && !o.enhance.equals("image")) {
            throw new UsageException("--enhance takes text or image, not '" + o.enhance + "'");
          }
          break;
        case "--radius":
          o.radius = integer(args, ++i, a);
          if (o.radius < 1 || o.radius > MAX_RADIUS) {
            throw new UsageException(
                "--radius must be 1 to " + MAX_RADIUS + ", not " + o.radius
                    + (o.radius == 0 ? " (a radius of 0 changes no pixel)" : ""));
          }
          break;
        case "--max-gain":
          o.maxGain = integer(args, ++i, a);
          if (o.maxGain < 1) {
            throw new UsageException(
                "--max-gain must be 1 or more, not " + o.maxGain
                    + " (with a gain of 0 or less the enhancement prints a black block)");
          }
          break;
        case "--no-print":
          o.print = false;
          break;
        case "-o":
        case "--out":
          o.outDir = Paths.get(value(args, ++i, a));
          break;
        case "--name":
          o.name = value(args, ++i, a);
          if (o.name.isEmpty() || o.name.contains("/")) {
            throw new UsageException("--name must be a plain file name");
          }
          break;
        case "--pbm":
          o.pbm = true;
          break;
        case "--escpos":
          o.escpos = true;
          break;
        case "--send":
          o.parseTarget(value(args, ++i, a));
          break;
        case "--format":
          o.format = value(args, ++i, a);
          if (!FORMATS.contains(o.format)) {
            throw new UsageException(
                "--format takes " + String.join(", ", FORMATS) + ", not '" + o.format + "'");
          }
          break;
        case "--halftone":
          o.halftone = value(args, ++i, a);
          o.halftoneGiven = true;
          if (!HALFTONES.contains(o.halftone)) {
            throw new UsageException(
                "--halftone takes " + String.join(", ", HALFTONES) + ", not '" + o.halftone + "'");
          }
          break;
        case "--gamma":
          {
            String v = value(args, ++i, a);
            try {
              o.gamma = Double.parseDouble(v);
            } catch (NumberFormatException e) {
              throw new UsageException("--gamma takes a number, not '" + v + "'");
            }
            if (!(o.gamma >= 0.1 && o.gamma <= 10)) {
              throw new UsageException("--gamma is 0.1 to 10, not " + v);
            }
            break;
          }
        case "--cut":
          o.cut = value(args, ++i, a);
          if (!CUTS.contains(o.cut)) {
            throw new UsageException(
                "--cut takes " + String.join(", ", CUTS) + ", not '" + o.cut + "'");
          }
          break;
        case "--threshold":
          o.threshold = integer(args, ++i, a);
          if (o.threshold < 0 || o.threshold > 256) {
            throw new UsageException("--threshold is 0 to 256, not " + o.threshold);
          }
          break;
        case "--cut-feed":
          o.cutFeed = integer(args, ++i, a);
          if (o.cutFeed < 0 || o.cutFeed > 255) {
            throw new UsageException("--cut-feed is 0 to 255 dots, not " + o.cutFeed);
          }
          break;
        case "--feed-dots":
          o.feedDots = integer(args, ++i, a);
          if (o.feedDots < 0 || o.feedDots > 65535) {
            throw new UsageException("--feed-dots is 0 to 65535, not " + o.feedDots);
          }
          break;
        case "--feed-mm":
          {
            String v = value(args, ++i, a);
            try {
              o.feedMm = Double.parseDouble(v);
            } catch (NumberFormatException e) {
              throw new UsageException("--feed-mm takes a number, not '" + v + "'");
            }
            double most = 65535 / PrinterProfile.DOTS_PER_MM;
            if (!(o.feedMm >= 0 && o.feedMm <= most)) {
              throw new UsageException("--feed-mm is 0 to " + (int) most + ", not " + v);
            }
            break;
          }
        case "--image-width-limit":
          o.imageWidthLimit = positive(args, ++i, a);
          if (o.imageWidthLimit > 65535) {
            throw new UsageException("--image-width-limit is at most 65535 dots, not " + o.imageWidthLimit);
          }
          break;
        case "--justify":
          o.justify = true;
          break;
        case "--real-time-guard":
          o.realTimeGuard = true;
          break;
        case "--feed":
          o.feedLinesGiven = true;
          o.feedLines = integer(args, ++i, a);
          if (o.feedLines < 0 || o.feedLines > 255) {
            throw new UsageException("--feed is 0 to 255 lines, not " + o.feedLines);
          }
          break;
        case "--background":
          {
            String v = value(args, ++i, a);
            String hex = v.startsWith("#") ? v.substring(1) : v;
            if (!hex.matches("[0-9A-Fa-f]{6}")) {
              throw new UsageException("--background takes a colour RRGGBB, not '" + v + "'");
            }
            o.background = Integer.parseInt(hex, 16);
            break;
          }
        case "--light-bits":
          o.lightBits = true;
          break;
        case "--band":
          o.bandRows = positive(args, ++i, a);
          if (o.bandRows > 65535) {
            throw new UsageException("--band is at most 65535 rows, not " + o.bandRows);
          }
          break;
        case "--align":
          o.align = value(args, ++i, a);
          if (!ALIGNMENTS.contains(o.align)) {
            throw new UsageException("--align takes left, centre or right, not '" + o.align + "'");
          }
          if (o.align.equals("center")) o.align = "centre";
          break;
        case "--max-rows":
          o.maxRows = positive(args, ++i, a);
          break;
        case "--chunk":
          o.chunk = positive(args, ++i, a);
          break;
        case "--pause":
          o.pauseMillis = integer(args, ++i, a);
          if (o.pauseMillis < 0 || o.pauseMillis > 60_000) {
            throw new UsageException(
                "--pause is 0 to 60000 milliseconds, not " + o.pauseMillis);
          }
          break;
        case "--no-status":
          o.askStatus = false;
          break;
        case "--timeout":
          {
            int seconds = positive(args, ++i, a);
            if (seconds > 3600) throw new UsageException("--timeout is at most 3600 seconds");
            o.timeoutMillis = seconds * 1000;
            break;
          }
        default:
          if (a.startsWith("-") && a.length() > 1) {
            throw new UsageException("unknown option " + a);
          }
          if (o.input != null) {
            throw new UsageException("one picture at a time: '" + o.input + "' and '" + a + "'");
          }
          o.input = Paths.get(a);
      }
    }
    if (o.paper > 0 && o.width > 0 && o.width != o.paper) {
      if (o.width > o.paper) {
        throw new UsageException(
            "--width " + o.width + " is wider than the " + o.paper + "-dot head of --paper "
                + (o.paper == PrinterProfile.DOTS_58MM ? "58" : "80"));
      }
    } else if (o.paper > 0) {
      o.width = o.paper;
    }
    if (o.paddedWidth != 0 && o.width != 0 && o.paddedWidth < o.width) {
      throw new UsageException(
          "--padded-width " + o.paddedWidth + " is less than the width " + o.width);
    }
    if (o.paddedWidth > o.headWidth()) {
      throw new UsageException(
          "--padded-width " + o.paddedWidth + " is wider than the " + o.headWidth()
              + "-dot head" + (o.paper == 0 ? " (give --paper 80 for a " + PrinterProfile.DOTS_80MM + "-dot head)" : ""));
    }
    int band = DotPrint.FORMATS.get(o.format).maxBandRows();
    if (o.bandRows > band) {
      throw new UsageException("--band " + o.bandRows + " is more than --format " + o.format
          + " takes (" + band + " rows)");
    }
    if (o.bandRows > 0 && o.format.equals("esc-star")) {
      throw new UsageException(
          "--band does not apply to --format esc-star, which prints 24-dot stripes");
    }
    int feeds = (o.feedLinesGiven ? 1 : 0) + (o.feedDots >= 0 ? 1 : 0) + (o.feedMm >= 0 ? 1 : 0);
    if (feeds > 1) {
      throw new UsageException("--feed, --feed-dots and --feed-mm: one of them at a time");
    }
    if (o.threshold >= 0 && !o.halftone.equals("threshold")) {
      if (o.halftoneGiven) {
        throw new UsageException("--threshold goes with --halftone threshold, not " + o.halftone);
      }
      o.halftone = "threshold";
    }
    if (o.cutFeed > 0 && !o.cut.startsWith("feed-")) {
      throw new UsageException(
          "--cut-feed " + o.cutFeed + " needs --cut feed-full or feed-partial, not " + o.cut);
    }
    if (o.pauseMillis > 0 && o.chunk == 0) {
      throw new UsageException("--pause needs --chunk: the pauses fall between chunks");
    }
    if (o.sendHost != null && !o.print) {
      throw new UsageException("--send needs the print path; drop --no-print");
    }
    return o;
  }

  private void parseTarget(String target) throws UsageException {
    String host = target;
    String port = null;
    if (target.startsWith("[")) {
      int close = target.indexOf(']');
      if (close < 0) throw new UsageException("--send: missing ']' in '" + target + "'");
      host = target.substring(1, close);
      String rest = target.substring(close + 1);
      if (rest.startsWith(":")) {
        port = rest.substring(1);
      } else if (!rest.isEmpty()) {
        throw new UsageException("--send: expected [ADDRESS]:PORT, got '" + target + "'");
      }
    } else {
      int colon = target.lastIndexOf(':');
      if (colon >= 0 && target.indexOf(':') == colon) {
        host = target.substring(0, colon);
        port = target.substring(colon + 1);
      }
    }
    if (host.isEmpty()) throw new UsageException("--send: no host in '" + target + "'");
    sendHost = host;
    if (port != null) {
      try {
        sendPort = Integer.parseInt(port);
      } catch (NumberFormatException e) {
        throw new UsageException("--send: port '" + port + "' is not a number");
      }
      if (sendPort < 1 || sendPort > 65535) {
        throw new UsageException("--send: port " + sendPort + " is not in 1..65535");
      }
    }
  }

  private static String value(String[] args, int i, String option) throws UsageException {
    if (i >= args.length) throw new UsageException(option + " needs a value");
    return args[i];
  }

  private static int integer(String[] args, int i, String option) throws UsageException {
    String v = value(args, i, option);
    try {
      return Integer.parseInt(v);
    } catch (NumberFormatException e) {
      throw new UsageException(option + " takes a whole number, not '" + v + "'");
    }
  }

  private static int positive(String[] args, int i, String option) throws UsageException {
    int v = integer(args, i, option);
    if (v < 1) throw new UsageException(option + " must be 1 or more, not " + v);
    return v;
  }
}
