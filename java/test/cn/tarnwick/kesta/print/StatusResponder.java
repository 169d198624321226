package cn.tarnwick.kesta.print;

/**
 * A printer's side of the status query DLE EOT n: fed the bytes it receives one at a time, it
 * gives {@code answers[n - 1]} as the n arrives, as a real-time command is answered.
 */
public final class StatusResponder {
  private final int[] answers;
  private int last1 = -1;
  private int last2 = -1;

  /** {@code answers} null: a printer that answers nothing. */
  public StatusResponder(int[] answers) {
    this.answers = answers;
  }

  /** The answers as bytes, each taken unsigned. */
  public StatusResponder(byte[] answers) {
    this(answers == null ? null : unsigned(answers));
  }

  private static int[] unsigned(byte[] b) {
    int[] v = new int[b.length];
    for (int i = 0; i < b.length; i++) v[i] = b[i] & 0xFF;
    return v;
  }

  /** The answer {@code b} (0..255) completes, or -1. */
  public int receive(int b) {
    int answer = -1;
    if (answers != null && last2 == 0x10 && last1 == 0x04 && b >= 1 && b <= 4) {
      answer = answers[b - 1];
    }
    last2 = last1;
    last1 = b;
    return answer;
  }
}
