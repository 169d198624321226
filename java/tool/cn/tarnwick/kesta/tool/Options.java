package cn.tarnwick.kesta.tool;

import cn.tarnwick.kesta.print.Align;
import cn.tarnwick.kesta.print.Cut;
import cn.tarnwick.kesta.print.Effect;
import cn.tarnwick.kesta.print.Halftone;
import cn.tarnwick.kesta.print.PrinterProfile;
import cn.tarnwick.kesta.print.RasterCommand;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** The tool's command line, parsed and checked. */
final class Options {
  static final int DEFAULT_PORT = 9100;
  // Far beyond any print head; keeps a typo from asking for gigabytes.
  static final int MAX_WIDTH = 16384;
  // A 58 mm head: what the picture is fitted to when neither --paper nor --width is given.
  static final int DEFAULT_HEAD = PrinterProfile.DOTS_58MM;
  // A window far wider than any picture this tool prints adds nothing but work.
  static final int MAX_RADIUS = 1000;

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
  boolean feedBlank; // white runs as ESC J feeds
  int feedUnits = 1; // ESC J units a dot row
  boolean feedCheck; // the ESC J unit's test page in place of a picture
  int printerBuffer; // bytes; 0: not given
  int printerSpeed; // mm/s; 0: not given
  int linkRate; // bytes/s; 0: not given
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

  // The names each choice takes and what they stand for, in the order the help lists them.
  static final Map<String, Effect> EFFECTS =
      ordered(
          "gray", Effect.GRAY,
          "single", Effect.SINGLE,
          "ink", Effect.INK,
          "negative", Effect.NEGATIVE,
          "relief", Effect.RELIEF,
          "strokes", Effect.STROKES_BRIGHT,
          "strokes-dark", Effect.STROKES_DARK,
          "sketch", Effect.SKETCH);
  static final Map<String, Align> ALIGNMENTS =
      ordered("left", Align.LEFT, "centre", Align.CENTER, "right", Align.RIGHT);
  static final Map<String, Halftone> HALFTONES =
      ordered(
          "dither", Halftone.DITHER,
          "threshold", Halftone.THRESHOLD,
          "ordered", Halftone.ORDERED,
          "atkinson", Halftone.ATKINSON);
  static final Map<String, Cut> CUTS =
      ordered(
          "none", Cut.NONE,
          "full", Cut.FULL,
          "partial", Cut.PARTIAL,
          "feed-full", Cut.FEED_FULL,
          "feed-partial", Cut.FEED_PARTIAL);
  static final Map<String, RasterCommand> FORMATS =
      ordered("gs-v-0", RasterCommand.GS_V0, "esc-star", RasterCommand.ESC_STAR, "gs-l",
          RasterCommand.GS_L);

  /** What an option does with its value (null for an option that takes none). */
  interface Action {
    void apply(Options o, String value) throws UsageException;
  }

  /** One option: its names, its argument (null: none), its lines of help and its action. */
  static final class Option {
    final List<String> names;
    final String argument;
    final List<String> help;
    final Action action;

    Option(List<String> names, String argument, List<String> help, Action action) {
      this.names = names;
      this.argument = argument;
      this.help = help;
      this.action = action;
    }

    /** The option's entry in the help: names and argument, then the text in the second column. */
    void describe(List<String> lines) {
      String left = "  " + String.join(", ", names) + (argument == null ? "" : " " + argument);
      int i = 0;
      if (left.length() < HELP_COLUMN - 1 && !help.isEmpty()) {
        lines.add(left + " ".repeat(HELP_COLUMN - left.length()) + help.get(0));
        i = 1;
      } else {
        lines.add(left);
      }
      for (; i < help.size(); i++) lines.add(" ".repeat(HELP_COLUMN) + help.get(i));
    }
  }

  private static final int HELP_COLUMN = 25;

  private static Option flag(String names, Action action, String... help) {
    return new Option(List.of(names.split(" ")), null, List.of(help), action);
  }

  private static Option with(String names, String argument, Action action, String... help) {
    return new Option(List.of(names.split(" ")), argument, List.of(help), action);
  }

  /**
   * Every option in the order of the help, with the help's section titles (the strings) between
   * them: the one list the parser and the help are made from.
   */
  static final List<Object> TABLE =
      List.of(
          "Printer:",
          with("--paper", "58|80",
              (o, v) -> {
                if (v.equals("58") || v.equals("58mm")) {
                  o.paper = PrinterProfile.DOTS_58MM;
                } else if (v.equals("80") || v.equals("80mm")) {
                  o.paper = PrinterProfile.DOTS_80MM;
                } else {
                  throw new UsageException("--paper takes 58 or 80, not '" + v + "'");
                }
              },
              "a " + PrinterProfile.DOTS_58MM + "-dot (58 mm) or " + PrinterProfile.DOTS_80MM
                  + "-dot (80 mm) head; the picture is",
              "scaled to the head's width"),
          with("--width", "DOTS",
              (o, v) -> {
                o.width = positive(v, "--width");
                if (o.width > MAX_WIDTH) {
                  throw new UsageException(
                      "--width is at most " + MAX_WIDTH + " dots, not " + o.width);
                }
              },
              "scale to DOTS wide, keeping the aspect ratio (with --paper:",
              "at most the head's width)",
              "Without either: a " + DEFAULT_HEAD + "-dot head; wider pictures are fitted",
              "to it, narrower ones keep their size"),
          with("--padded-width", "DOTS",
              (o, v) -> {
                o.paddedWidth = positive(v, "--padded-width");
                if (o.paddedWidth % 8 != 0) {
                  throw new UsageException(
                      "--padded-width must be a multiple of 8 so that every row starts on a"
                          + " byte, not " + o.paddedWidth);
                }
              },
              "raster row width, a multiple of 8, at least the picture's",
              "width and at most the head's (default: the width rounded",
              "up to a multiple of 8)"),
          with("--align", "left|centre|right",
              (o, v) -> {
                if (v.equals("center")) v = "centre";
                if (!ALIGNMENTS.containsKey(v)) {
                  throw new UsageException("--align takes left, centre or right, not '" + v + "'");
                }
                o.align = v;
              },
              "place the picture in the head: the raster is then as",
              "wide as the head (or --padded-width)"),
          with("--format", "FORMAT",
              (o, v) -> o.format = choice(v, FORMATS, "--format takes "),
              "the printer's image command: gs-v-0 (GS v 0 raster, the",
              "default), esc-star (ESC * 24-dot columns, for old",
              "printers) or gs-l (GS ( L graphics, for newer ones)"),
          with("--band", "ROWS",
              (o, v) -> {
                o.bandRows = positive(v, "--band");
                if (o.bandRows > 65535) {
                  throw new UsageException("--band is at most 65535 rows, not " + o.bandRows);
                }
              },
              "rows per image command (gs-v-0: default " + PrinterProfile.DEFAULT_BAND_ROWS
                  + "; gs-l:",
              "default as many as fit in 65535 bytes)"),
          with("--image-width-limit", "DOTS",
              (o, v) -> {
                o.imageWidthLimit = positive(v, "--image-width-limit");
                if (o.imageWidthLimit > 65535) {
                  throw new UsageException(
                      "--image-width-limit is at most 65535 dots, not " + o.imageWidthLimit);
                }
              },
              "the widest image the printer takes in --format, for",
              "printers past the documented range (esc-star "
                  + RasterCommand.ESC_STAR.documentedWidth() + ", gs-l "
                  + RasterCommand.GS_L.documentedWidth() + " dots)"),
          with("--max-rows", "ROWS", (o, v) -> o.maxRows = positive(v, "--max-rows"),
              "refuse a job longer than ROWS dot rows (default " + PrinterProfile.DEFAULT_MAX_ROWS
                  + ",",
              "2 m of paper at 8 dots/mm)"),
          with("--cut", "none|full|partial|feed-full|feed-partial",
              (o, v) -> o.cut = choice(v, CUTS, "--cut takes "),
              "cut the paper after the job (GS V; default none);",
              "feed-full and feed-partial feed the printed end to the",
              "cutter first (GS V 65/66 n)"),
          with("--cut-feed", "DOTS", (o, v) -> o.cutFeed = range(v, "--cut-feed", 0, 255, " dots"),
              "with feed-full or feed-partial: DOTS (0 to 255) more",
              "past the cutter (default 0)"),
          with("--feed", "LINES",
              (o, v) -> {
                o.feedLinesGiven = true;
                o.feedLines = range(v, "--feed", 0, 255, " lines");
              },
              "lines fed after the job (ESC d; default " + PrinterProfile.DEFAULT_FEED_LINES + ")"),
          with("--feed-dots", "DOTS", (o, v) -> o.feedDots = range(v, "--feed-dots", 0, 65535, ""),
              "dot rows fed after the job instead (ESC J; 0 to 65535)"),
          with("--feed-mm", "MM",
              (o, v) -> {
                o.feedMm = number(v, "--feed-mm");
                double most = 65535 / PrinterProfile.DOTS_PER_MM;
                if (!(o.feedMm >= 0 && o.feedMm <= most)) {
                  throw new UsageException("--feed-mm is 0 to " + (int) most + ", not " + v);
                }
              },
              "millimetres fed after the job instead (ESC J, " + PrinterProfile.DOTS_PER_MM
                  + " dots a mm)"),
          flag("--justify", (o, v) -> o.justify = true,
              "send a narrower picture at its own width and let the",
              "printer place it (ESC a), not padded to the head: fewer",
              "bytes; some printers ignore ESC a for images. The raster",
              "is as wide as the head, as with --align"),
          flag("--real-time-guard", (o, v) -> o.realTimeGuard = true,
              "turn the real-time commands DLE DC4 1 and 2 (drawer",
              "pulse, power off) off around the image (GS ( D), so that",
              "image bytes that look like them do not act"),
          flag("--light-bits", (o, v) -> o.lightBits = true,
              "for printers whose set bit is a light dot"),
          flag("--feed-blank", (o, v) -> o.feedBlank = true,
              "send runs of " + PrinterProfile.MIN_FEED_ROWS + " or more white rows as paper feeds",
              "(ESC J), not as raster rows: the same dots, fewer bytes"),
          with("--feed-unit", "N",
              (o, v) -> o.feedUnits = range(v, "--feed-unit", 1,
                  PrinterProfile.MAX_FEED_UNITS_PER_ROW, " ESC J units a dot row"),
              "ESC J units that move the paper one dot row (default 1;",
              "2 where the unit is 1/360 inch); check it with --feed-check"),
          flag("--feed-check", (o, v) -> o.feedCheck = true,
              "print the ESC J unit's test page instead of a picture: three",
              "marks 416 rows (52 mm) apart, the paper between the first",
              "two fed (with --feed-blank), between the last two printed;",
              "both gaps measure the same when --feed-unit is right"),
          with("--printer-buffer", "BYTES",
              (o, v) -> o.printerBuffer = range(v, "--printer-buffer", 1, 1 << 30, " bytes"),
              "the printer's receive buffer: never send more than BYTES",
              "ahead of what the head can have printed (needs",
              "--printer-speed); no fixed pauses needed"),
          with("--printer-speed", "MM_S",
              (o, v) -> o.printerSpeed = range(v, "--printer-speed", 1,
                  PrinterProfile.MAX_PRINT_SPEED, " mm/s"),
              "the print speed in mm of paper a second"),
          with("--link-rate", "BYTES_S",
              (o, v) -> o.linkRate = range(v, "--link-rate", 1, 1 << 30, " bytes/s"),
              "the link's rate in bytes a second (no more than it carries;",
              "Bluetooth at 115200 baud: 11520); with any of these four",
              "options a summary follows the job: its bytes, the bytes",
              "feeds save, the time the link and the head need"),
          "Picture:",
          with("--background", "RRGGBB",
              (o, v) -> {
                String hex = v.startsWith("#") ? v.substring(1) : v;
                if (!hex.matches("[0-9A-Fa-f]{6}")) {
                  throw new UsageException("--background takes a colour RRGGBB, not '" + v + "'");
                }
                o.background = Integer.parseInt(hex, 16);
              },
              "the colour under transparent pixels (default FFFFFF)"),
          with("--halftone", "dither|threshold|ordered|atkinson",
              (o, v) -> {
                o.halftoneGiven = true;
                o.halftone = choice(v, HALFTONES, "--halftone takes ");
              },
              "Floyd-Steinberg (doDither, the default: photos), a hard",
              "threshold (text, logos, codes), ordered 8x8 Bayer (no",
              "worms, the same on every print) or Atkinson (lighter",
              "highlights)"),
          with("--threshold", "N", (o, v) -> o.threshold = range(v, "--threshold", 0, 256, ""),
              "the threshold's level, 0 to 256: gray below N prints",
              "black (default " + Halftone.DEFAULT_THRESHOLD + "); implies --halftone threshold"),
          with("--gamma", "G",
              (o, v) -> {
                o.gamma = number(v, "--gamma");
                if (!(o.gamma >= 0.1 && o.gamma <= 10)) {
                  throw new UsageException("--gamma is 0.1 to 10, not " + v);
                }
              },
              "tone curve before the halftone: below 1 lightens the mid",
              "tones, for printers whose dots spread (default 1: none)"),
          with("--enhance", "text|image",
              (o, v) -> {
                if (!v.equals("text") && !v.equals("image")) {
                  throw new UsageException("--enhance takes text or image, not '" + v + "'");
                }
                o.enhance = v;
              },
              "enhancement before the effect (text: gray first, then",
              "wordEnhance; image: ImageEnhance per channel). The picture",
              "is extended at its edges by the radius first and cut back",
              "after, so no border is left unenhanced. What wordEnhance",
              "computes: it divides the window's mean and variance by the",
              "window's pixel count twice, so its gain nearly always",
              "reaches --max-gain and the result is close to max-gain x",
              "value: a brightening, not a local contrast stretch (with",
              "the defaults, every gray of 64 or more comes out within",
              "four levels of white)"),
          with("--radius", "R",
              (o, v) -> {
                o.radius = integer(v, "--radius");
                if (o.radius < 1 || o.radius > MAX_RADIUS) {
                  throw new UsageException(
                      "--radius must be 1 to " + MAX_RADIUS + ", not " + o.radius
                          + (o.radius == 0 ? " (a radius of 0 changes no pixel)" : ""));
                }
              },
              "enhancement window radius, 1 to 1000 (default 7; the",
              "window is 2R+1 wide)"),
          with("--max-gain", "G",
              (o, v) -> {
                o.maxGain = integer(v, "--max-gain");
                if (o.maxGain < 1) {
                  throw new UsageException(
                      "--max-gain must be 1 or more, not " + o.maxGain
                          + " (with a gain of 0 or less the enhancement prints a black block)");
                }
              },
              "enhancement gain cap, 1 or more (default 4)"),
          with("--effect", "NAME",
              (o, v) -> {
                if (!EFFECTS.containsKey(v)) {
                  throw new UsageException(
                      "unknown effect '" + v + "'; one of " + String.join(", ", EFFECTS.keySet()));
                }
                o.effect = v;
              },
              "gray, single, ink, negative, relief, strokes (light on",
              "dark), strokes-dark (dark on light) or sketch; writes",
              "NAME's preview PNG"),
          flag("--no-print", (o, v) -> o.print = false,
              "stop after the effect: no print path, no raster files"),
          "Output:",
          with("-o --out", "DIR", (o, v) -> o.outDir = Paths.get(v),
              "folder of the output files (default: out)"),
          with("--name", "BASE",
              (o, v) -> {
                if (v.isEmpty() || v.contains("/")) {
                  throw new UsageException("--name must be a plain file name");
                }
                o.name = v;
              },
              "base of the file names (default: the picture's name,",
              "or 'builtin')"),
          flag("--pbm", (o, v) -> o.pbm = true, "also write BASE.pbm (PBM P4, 1 = black)"),
          flag("--escpos", (o, v) -> o.escpos = true, "also write BASE.escpos, the ESC/POS stream"),
          with("--send", "HOST[:PORT]", (o, v) -> o.parseTarget(v),
              "send the ESC/POS stream to a network printer over raw TCP",
              "(port 9100 unless given; [v6addr]:PORT for IPv6), then ask",
              "its state (DLE EOT 1 to 4) and report online, paper out,",
              "cover open or error; 'handed over' when the printer took",
              "the job but told nothing more"),
          with("--chunk", "BYTES", (o, v) -> o.chunk = positive(v, "--chunk"),
              "--send: write the job in pieces of BYTES (default: all",
              "at once); for links that drop data when flooded"),
          with("--pause", "MS",
              (o, v) -> o.pauseMillis = range(v, "--pause", 0, 60_000, " milliseconds"),
              "--send: wait MS milliseconds between the pieces"),
          flag("--no-status", (o, v) -> o.askStatus = false,
              "--send: ask nothing after the job; wait for the printer to",
              "close the connection"),
          with("--timeout", "SECONDS",
              (o, v) -> {
                int seconds = positive(v, "--timeout");
                if (seconds > 3600) throw new UsageException("--timeout is at most 3600 seconds");
                o.timeoutMillis = seconds * 1000;
              },
              "--send: limit for the connection, for any stall while",
              "writing and for the answer after the job (default 5)"),
          flag("-h --help", (o, v) -> o.help = true, "this text"));

  private static final Map<String, Option> BY_NAME = byName();

  private static Map<String, Option> byName() {
    Map<String, Option> m = new HashMap<>();
    for (Object entry : TABLE) {
      if (!(entry instanceof Option)) continue;
      Option option = (Option) entry;
      for (String n : option.names) {
        if (m.put(n, option) != null) throw new AssertionError("option " + n + " listed twice");
      }
    }
    return m;
  }

  static final String USAGE = usage();

  private static String usage() {
    List<String> lines = new ArrayList<>();
    Collections.addAll(lines,
        "usage: dotprint [options] [PICTURE]",
        "",
        "Runs a picture (PNG, JPEG, GIF or BMP; without one, a built-in test picture) through",
        "libBmpJniUtil's print layer (cn.tarnwick.kesta.print) as a printing app would:",
        "transparency put on white, area-averaging scaling, optional enhancement and effect,",
        "then convertGray -> tone curve -> doDither (or convertSingle) ->",
        "convertArgbToGrayscale -> createRawMonochromeData -> ESC/POS. A picture file that is",
        "cut short or damaged is refused (exit 3) and nothing is written.",
        "");
    for (Object entry : TABLE) {
      if (entry instanceof Option) {
        ((Option) entry).describe(lines);
      } else {
        lines.add((String) entry);
      }
    }
    Collections.addAll(lines,
        "",
        "Always written unless --no-print: BASE-print.png (the dots exactly as printed,",
        "drawn from the packed bits) and BASE.bin (the packed raster as the library makes",
        "it: rows of paddedWidth/8 bytes, first dot in bit 7, 1 = light).",
        "Exit status: 0 done, 2 bad command line, 3 picture missing, unreadable, cut short",
        "or damaged, 4 printer not reached, did not take the job or reports it cannot print,",
        "1 any other failure (an output folder that cannot be written, say).",
        "");
    return String.join("\n", lines);
  }

  static Options parse(String[] args) throws UsageException {
    Options o = new Options();
    for (int i = 0; i < args.length; i++) {
      String a = args[i];
      Option option = BY_NAME.get(a);
      if (option != null) {
        String value = null;
        if (option.argument != null) {
          if (++i >= args.length) throw new UsageException(a + " needs a value");
          value = args[i];
        }
        option.action.apply(o, value);
      } else if (a.startsWith("-") && a.length() > 1) {
        throw new UsageException("unknown option " + a);
      } else if (o.input != null) {
        throw new UsageException("one picture at a time: '" + o.input + "' and '" + a + "'");
      } else {
        o.input = Paths.get(a);
      }
    }
    o.check();
    return o;
  }

  /** What no single option can tell: the options that contradict each other or fill others in. */
  private void check() throws UsageException {
    if (paper > 0 && width > 0 && width != paper) {
      if (width > paper) {
        throw new UsageException(
            "--width " + width + " is wider than the " + paper + "-dot head of --paper "
                + (paper == PrinterProfile.DOTS_58MM ? "58" : "80"));
      }
    } else if (paper > 0) {
      width = paper;
    }
    if (paddedWidth != 0 && width != 0 && paddedWidth < width) {
      throw new UsageException(
          "--padded-width " + paddedWidth + " is less than the width " + width);
    }
    if (paddedWidth > headWidth()) {
      throw new UsageException(
          "--padded-width " + paddedWidth + " is wider than the " + headWidth() + "-dot head"
              + (paper == 0
                  ? " (give --paper 80 for a " + PrinterProfile.DOTS_80MM + "-dot head)"
                  : ""));
    }
    int band = FORMATS.get(format).maxBandRows();
    if (bandRows > band) {
      throw new UsageException("--band " + bandRows + " is more than --format " + format
          + " takes (" + band + " rows)");
    }
    if (bandRows > 0 && format.equals("esc-star")) {
      throw new UsageException(
          "--band does not apply to --format esc-star, which prints 24-dot stripes");
    }
    int feeds = (feedLinesGiven ? 1 : 0) + (feedDots >= 0 ? 1 : 0) + (feedMm >= 0 ? 1 : 0);
    if (feeds > 1) {
      throw new UsageException("--feed, --feed-dots and --feed-mm: one of them at a time");
    }
    if (threshold >= 0 && !halftone.equals("threshold")) {
      if (halftoneGiven) {
        throw new UsageException("--threshold goes with --halftone threshold, not " + halftone);
      }
      halftone = "threshold";
    }
    if (cutFeed > 0 && !cut.startsWith("feed-")) {
      throw new UsageException(
          "--cut-feed " + cutFeed + " needs --cut feed-full or feed-partial, not " + cut);
    }
    if (printerBuffer > 0 && printerSpeed == 0) {
      throw new UsageException(
          "--printer-buffer " + printerBuffer + " needs --printer-speed: the writer paces by both");
    }
    if (feedCheck && input != null) {
      throw new UsageException("--feed-check prints its own page; drop '" + input + "'");
    }
    if (pauseMillis > 0 && chunk == 0) {
      throw new UsageException("--pause needs --chunk: the pauses fall between chunks");
    }
    if (sendHost != null && !print) {
      throw new UsageException("--send needs the print path; drop --no-print");
    }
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

  private static int integer(String v, String option) throws UsageException {
    try {
      return Integer.parseInt(v);
    } catch (NumberFormatException e) {
      throw new UsageException(option + " takes a whole number, not '" + v + "'");
    }
  }

  private static int positive(String v, String option) throws UsageException {
    int n = integer(v, option);
    if (n < 1) throw new UsageException(option + " must be 1 or more, not " + n);
    return n;
  }

  /** A whole number, {@code low} to {@code high}; {@code unit} follows the bound in the message. */
  private static int range(String v, String option, int low, int high, String unit)
      throws UsageException {
    int n = integer(v, option);
    if (n < low || n > high) {
      throw new UsageException(option + " is " + low + " to " + high + unit + ", not " + n);
    }
    return n;
  }

  private static double number(String v, String option) throws UsageException {
    try {
      return Double.parseDouble(v);
    } catch (NumberFormatException e) {
      throw new UsageException(option + " takes a number, not '" + v + "'");
    }
  }

  /** {@code v} when {@code names} has it; else the refusal, {@code lead} and the names. */
  private static String choice(String v, Map<String, ?> names, String lead)
      throws UsageException {
    if (!names.containsKey(v)) {
      throw new UsageException(lead + String.join(", ", names.keySet()) + ", not '" + v + "'");
    }
    return v;
  }

  @SuppressWarnings("unchecked")
  private static <T> Map<String, T> ordered(Object... pairs) {
    Map<String, T> m = new LinkedHashMap<>();
    for (int i = 0; i < pairs.length; i += 2) m.put((String) pairs[i], (T) pairs[i + 1]);
    return Collections.unmodifiableMap(m);
  }
}
