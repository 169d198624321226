package cn.tarnwick.kesta.print;

/** Where a picture narrower than the print head sits across the paper. */
public enum Align {
  LEFT,
  CENTER,
  RIGHT;

  /** The first head column of a picture {@code width} dots wide on a head of {@code head} dots. */
  int left(int width, int head) {
    switch (this) {
      case LEFT:
        return 0;
      case RIGHT:
        return head - width;
      default:
        return (head - width) / 2;
    }
  }
}
