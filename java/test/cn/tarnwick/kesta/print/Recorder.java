package cn.tarnwick.kesta.print;

import java.io.ByteArrayOutputStream;
import java.io.OutputStream;
import java.util.ArrayList;
import java.util.List;

/** An output that records each write, flush and progress call in order, and the bytes. */
final class Recorder extends OutputStream {
  final List<String> events = new ArrayList<>();
  final ByteArrayOutputStream data = new ByteArrayOutputStream();

  @Override
  public void write(int b) {
    events.add("byte");
    data.write(b);
  }

  @Override
  public void write(byte[] b, int off, int len) {
    events.add("write " + len);
    data.write(b, off, len);
  }

  @Override
  public void flush() {
    events.add("flush");
  }

  /** Progress that lands in {@link #events} as "bytes/total". */
  ChunkedWriter.Progress progress() {
    return (bytes, total) -> events.add(bytes + "/" + total);
  }
}
