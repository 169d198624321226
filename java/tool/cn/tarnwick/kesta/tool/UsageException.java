package cn.tarnwick.kesta.tool;

/** A command line the tool cannot act on; the message says what is wrong. */
final class UsageException extends Exception {
  private static final long serialVersionUID = 1L;

  UsageException(String message) {
    super(message);
  }
}
