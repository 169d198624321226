package cn.tarnwick.kesta.print;

/** Where a picture narrower than the print head sits across the paper. */
public enum Align {
  LEFT(0) {
    @Override
    int left(int width, int head) {
      return 0;
    }
  },
  CENTER(1) {
    @Override
    int left(int width, int head) {
      return (head - width) / 2;
    }
  },
  RIGHT(2) {
    @Override
    int left(int width, int head) {
      return head - width;
    }
  };

  private final int justification;

  Align(int justification) {
    this.justification = justification;
  }

  /** The n of {@code ESC a n} that asks the printer for this placement. */
  int justification() {
    return justification;
  }

  /** The first head column of a picture {@code width} dots wide on a head of {@code head} dots. */
  abstract int left(int width, int head);
}
