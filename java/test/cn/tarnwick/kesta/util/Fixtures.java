package cn.tarnwick.kesta.util;

import static org.junit.jupiter.api.Assertions.fail;

import java.util.SplittableRandom;

/** Seeded pictures and array comparisons that name the first differing element in hex. */
final class Fixtures {
  private Fixtures() {}

  /** Every bit random, alpha included. */
  static int[] noise(int count, long seed) {
    SplittableRandom random = new SplittableRandom(seed);
    int[] p = new int[count];
    for (int i = 0; i < count; i++) p[i] = random.nextInt();
    return p;
  }

  /**
   * A picture with flat areas, hard edges, a ramp and noisy pixels, as photographs and text
   * give: what the neighbourhood filters and enhancements react to.
   */
  static int[] scene(int width, int height, long seed) {
    SplittableRandom random = new SplittableRandom(seed);
    int[] p = new int[width * height];
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        int v;
        if ((x / 7 + y / 5) % 3 == 0) {
          v = 0xFF000000; // black blocks
        } else if (x < width / 3) {
          int g = width > 1 ? 255 * x / (width - 1) : 0;
          v = 0xFF000000 | g * 0x010101; // ramp
        } else if (random.nextInt(4) == 0) {
          v = random.nextInt(); // noise, any alpha
        } else {
          v = 0xFFFFFFFF;
        }
        p[y * width + x] = v;
      }
    }
    return p;
  }

  static String hex(int v) {
    return String.format("0x%08X", v);
  }

  static void assertWords(int[] expected, int[] actual, String what) {
    if (expected.length != actual.length) {
      fail(what + ": " + actual.length + " words, expected " + expected.length);
    }
    for (int i = 0; i < expected.length; i++) {
      if (expected[i] != actual[i]) {
        fail(what + ": word " + i + " is " + hex(actual[i]) + ", expected " + hex(expected[i]));
      }
    }
  }

  static void assertBytes(byte[] expected, byte[] actual, String what) {
    if (expected.length != actual.length) {
      fail(what + ": " + actual.length + " bytes, expected " + expected.length);
    }
    for (int i = 0; i < expected.length; i++) {
      if (expected[i] != actual[i]) {
        fail(String.format("%s: byte %d is 0x%02X, expected 0x%02X", what, i, actual[i] & 0xFF,
            expected[i] & 0xFF));
      }
    }
  }

  static byte[] bytes(int... values) {
    byte[] b = new byte[values.length];
    for (int i = 0; i < values.length; i++) b[i] = (byte) values[i];
    return b;
  }

  static int[] filled(int count, int word) {
    int[] p = new int[count];
    java.util.Arrays.fill(p, word);
    return p;
  }
}
