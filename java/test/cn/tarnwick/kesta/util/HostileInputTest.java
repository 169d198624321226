package cn.tarnwick.kesta.util;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import cn.tarnwick.kesta.util.Methods.P;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every method with every kind of bad argument: the exception and its message, and not one
 * element of any array changed. A crash here would take the whole JVM down, so this table
 * also shows that no check is missing.
 */
class HostileInputTest {
  static final int W = 3;
  static final int H = 4;
  static final int COUNT = W * H;
  static final int PADDED = 8;

  /** Valid arguments: a 3 × 4 picture, paddedWidth 8, 16 dots, radius 1, maxGain 2. */
  static Object[] valid(Methods m) {
    Object[] a = new Object[m.params.length];
    for (int i = 0; i < a.length; i++) {
      switch (m.params[i]) {
        case PIXELS:
        case STROKES:
        case SKETCH:
        case SRC:
        case DST:
          a[i] = Fixtures.noise(COUNT, 100 + i);
          break;
        case DOTS:
          a[i] = Fixtures.bytes(1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 1);
          break;
        case WIDTH:
          a[i] = W;
          break;
        case HEIGHT:
          a[i] = H;
          break;
        case PADDED_WIDTH:
          a[i] = PADDED;
          break;
        case LENGTH:
          a[i] = 16;
          break;
        case RADIUS:
          a[i] = 1;
          break;
        case MAX_GAIN:
          a[i] = 2;
          break;
        case BRIGHT:
          a[i] = Boolean.FALSE;
          break;
      }
    }
    return a;
  }

  static Object[] with(Methods m, P p, Object value) {
    Object[] a = valid(m);
    a[m.index(p)] = value;
    return a;
  }

  static Arguments bad(Methods m, String what, Object[] args, Class<?> type, String message) {
    return Arguments.of(m.javaName + ": " + what, m, args, type, message);
  }

  static final Class<?> NPE = NullPointerException.class;
  static final Class<?> IAE = IllegalArgumentException.class;

  static Stream<Arguments> cases() {
    List<Arguments> list = new ArrayList<>();
    for (Methods m : Methods.values()) {
      for (P p : m.params) {
        String n = p.javaName;
        if (p.isIntArray()) {
          list.add(bad(m, n + " null", with(m, p, null), NPE, n + " is null"));
          list.add(bad(m, n + " one short", with(m, p, new int[COUNT - 1]), IAE,
              n + " holds 11 elements but width × height is 12"));
        } else if (p == P.DOTS) {
          list.add(bad(m, "dots null", with(m, p, null), NPE, "dots is null"));
          list.add(bad(m, "dots one short", with(m, p, new byte[15]), IAE,
              "dots holds 15 elements but length is 16"));
        } else if (p == P.WIDTH || p == P.HEIGHT || p == P.LENGTH || p == P.RADIUS) {
          list.add(bad(m, n + " -1", with(m, p, -1), IAE, n + " is -1; it must be 0 or more"));
        } else if (p == P.PADDED_WIDTH) {
          list.add(bad(m, "paddedWidth -1", with(m, p, -1), IAE,
              "paddedWidth is -1 but must be at least width, 3"));
          list.add(bad(m, "paddedWidth < width", with(m, p, 2), IAE,
              "paddedWidth is 2 but must be at least width, 3"));
        }
        if (p == P.LENGTH) {
          list.add(bad(m, "length > dots.length", with(m, p, 17), IAE,
              "dots holds 16 elements but length is 17"));
          list.add(bad(m, "length MAX_VALUE", with(m, p, Integer.MAX_VALUE), IAE,
              "dots holds 16 elements but length is 2147483647"));
        }
        if (p == P.RADIUS) {
          list.add(bad(m, "radius MIN_VALUE", with(m, p, Integer.MIN_VALUE), IAE,
              "radius is -2147483648; it must be 0 or more"));
        }
      }
      if (m.index(P.WIDTH) >= 0) {
        // Products past 32 bits, with arrays far too short: the product is caught first.
        for (int[] size : new int[][] {{65536, 65536}, {46341, 46341}, {Integer.MAX_VALUE, 2}}) {
          Object[] a = valid(m);
          a[m.index(P.WIDTH)] = size[0];
          a[m.index(P.HEIGHT)] = size[1];
          if (m.index(P.PADDED_WIDTH) >= 0) a[m.index(P.PADDED_WIDTH)] = size[0];
          list.add(bad(m, size[0] + " × " + size[1], a, IAE,
              "width × height is " + (long) size[0] * size[1] + ", more than an array can hold"));
        }
        Object[] a = valid(m);
        a[m.index(P.WIDTH)] = -1;
        a[m.index(P.HEIGHT)] = -1;
        list.add(bad(m, "-1 × -1 (product positive)", a, IAE,
            "width is -1; it must be 0 or more"));
      }
      if (m.index(P.PADDED_WIDTH) >= 0) {
        // The dot bytes overflow although the picture fits: 1 × 65536 pixels, 65536 wide rows.
        Object[] a = valid(m);
        a[m.index(P.PIXELS)] = new int[65536];
        a[m.index(P.WIDTH)] = 1;
        a[m.index(P.HEIGHT)] = 65536;
        a[m.index(P.PADDED_WIDTH)] = 65536;
        list.add(bad(m, "height × paddedWidth overflow", a, IAE,
            "height × paddedWidth is 4294967296, more than an array can hold"));
      }
    }
    return list.stream();
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("cases")
  void rejectsWithItsMessageAndChangesNoArray(
      String name, Methods m, Object[] args, Class<? extends Throwable> type, String message) {
    Object[] before = Methods.deepCopy(args);
    Throwable thrown = assertThrows(type, () -> m.call(args));
    assertEquals(message, thrown.getMessage());
    CallerArraysTest.assertArgumentsEqual(before, args, name);
  }

  static Stream<Arguments> hugeRadii() {
    List<Arguments> list = new ArrayList<>();
    for (Methods m : new Methods[] {Methods.WORD_ENHANCE, Methods.IMAGE_ENHANCE}) {
      for (int radius : new int[] {2, 1 << 30, Integer.MAX_VALUE}) {
        list.add(Arguments.of(m, radius));
      }
    }
    return list.stream();
  }

  /** A window wider than the picture is no error: no position is handled, dst stays as it was. */
  @ParameterizedTest(name = "{0}, radius {1}")
  @MethodSource("hugeRadii")
  void aRadiusBeyondThePictureHandlesNothing(Methods m, int radius) {
    Object[] args = with(m, P.RADIUS, radius);
    Object[] before = Methods.deepCopy(args);
    int[] result = (int[]) m.call(args);
    CallerArraysTest.assertArgumentsEqual(before, args, m.javaName);
    Fixtures.assertWords((int[]) before[1], result, "result equals dst as passed");
  }
}
