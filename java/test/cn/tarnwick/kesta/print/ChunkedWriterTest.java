package cn.tarnwick.kesta.print;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import java.util.ArrayList;
import java.util.List;
import java.util.SplittableRandom;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/** Progress per chunk, and cancelling by interrupt, with pauses and without. */
@Timeout(value = 30, unit = TimeUnit.SECONDS)
class ChunkedWriterTest {
  static byte[] data(int n) {
    byte[] data = new byte[n];
    new SplittableRandom(n).nextBytes(data);
    return data;
  }

  @Test
  void progressComesAfterEachChunkIsFlushed() throws IOException {
    // {chunk, pause, the events}
    Object[][] table = {
      {4, 20, List.of("write 4", "flush", "4/10", "pause", "write 4", "flush", "8/10", "pause",
          "write 2", "flush", "10/10")},
      {5, 0, List.of("write 5", "flush", "5/10", "write 5", "flush", "10/10")},
      {0, 50, List.of("write 10", "flush", "10/10")},
      {64, 50, List.of("write 10", "flush", "10/10")},
      {3, 0, List.of("write 3", "flush", "3/10", "write 3", "flush", "6/10", "write 3", "flush",
          "9/10", "write 1", "flush", "10/10")},
    };
    for (Object[] c : table) {
      Recorder out = new Recorder();
      ChunkedWriter.write(out, data(10), (int) c[0], (int) c[1], out.progress(),
          ms -> out.events.add("pause"));
      assertEquals(c[2], out.events, "chunk " + c[0]);
      assertArrayEquals(data(10), out.data.toByteArray());
    }
    Recorder empty = new Recorder();
    ChunkedWriter.write(empty, new byte[0], 4, 0, empty.progress());
    assertEquals(List.of(), empty.events);
  }

  @Test
  void chunksPastHalfTheIntRangeDoNotWrapTheCount() throws IOException {
    // A chunk of Integer.MAX_VALUE: pos + chunk would pass the int range after the first.
    Recorder out = new Recorder();
    ChunkedWriter.write(out, data(10), Integer.MAX_VALUE, 0, out.progress());
    assertEquals(List.of("write 10", "flush", "10/10"), out.events);
  }

  @Test
  void anInterruptStopsTheWritingBetweenChunksWithOrWithoutAPause() {
    // The listener interrupts its own thread after the first chunk: without a pause the flag
    // is seen before the second chunk, with one the sleep ends at once.
    for (int pause : new int[] {0, 60_000}) {
      Recorder out = new Recorder();
      long start = System.nanoTime();
      InterruptedIOException e =
          assertThrows(
              InterruptedIOException.class,
              () -> ChunkedWriter.write(out, data(10), 4, pause, (bytes, total) -> {
                out.events.add(bytes + "/" + total);
                if (bytes == 4) Thread.currentThread().interrupt();
              }));
      long took = (System.nanoTime() - start) / 1_000_000;
      assertTrue(Thread.interrupted(), "the interrupt flag is set again");
      assertEquals(4, e.bytesTransferred);
      assertEquals("interrupted after 4 of 10 bytes", e.getMessage());
      assertEquals(4, out.data.size());
      assertEquals(List.of("write 4", "flush", "4/10"), out.events);
      assertTrue(took < 10_000, "took " + took + " ms");
    }
  }

  @Test
  void anotherThreadsInterruptCancelsAWriteThatIsPausing() throws Exception {
    Recorder out = new Recorder();
    CompletableFuture<Throwable> thrown = new CompletableFuture<>();
    CompletableFuture<Integer> written = new CompletableFuture<>();
    Thread writer =
        new Thread(
            () -> {
              try {
                ChunkedWriter.write(out, data(10), 4, 60_000, (bytes, total) -> {
                  synchronized (out) {
                    out.events.add(bytes + "/" + total);
                  }
                  written.complete(bytes);
                });
                thrown.complete(null);
              } catch (Throwable e) {
                thrown.complete(e);
              }
            });
    writer.start();
    assertEquals(4, written.get(10, TimeUnit.SECONDS));
    writer.interrupt();
    Throwable e = thrown.get(10, TimeUnit.SECONDS);
    assertTrue(e instanceof InterruptedIOException, String.valueOf(e));
    assertEquals(4, ((InterruptedIOException) e).bytesTransferred);
    writer.join();
    synchronized (out) {
      assertEquals(List.of("write 4", "flush", "4/10"), out.events);
    }
  }

  @Test
  void aListenerThatThrowsEndsTheWrite() {
    Recorder out = new Recorder();
    IllegalStateException e =
        assertThrows(
            IllegalStateException.class,
            () -> ChunkedWriter.write(out, data(10), 4, 0, (bytes, total) -> {
              throw new IllegalStateException("stop at " + bytes);
            }));
    assertEquals("stop at 4", e.getMessage());
    assertEquals(List.of("write 4", "flush"), out.events);
  }

  @Test
  void aJobTellsItsProgressInTheProfilesChunks() throws IOException {
    PrinterProfile printer = PrinterProfile.builder(PrinterProfile.DOTS_58MM).chunk(1000, 0).build();
    int[] pixels = new int[384 * 300];
    SplittableRandom r = new SplittableRandom(5);
    for (int i = 0; i < pixels.length; i++) pixels[i] = 0xFF000000 | r.nextInt(1 << 24);
    PrintJob job = PrintJob.builder(pixels, 384, 300).build(printer);
    byte[] expected = job.escPos();
    Recorder out = new Recorder();
    List<int[]> calls = new ArrayList<>();
    assertEquals(expected.length, job.writeTo(out, (bytes, total) -> calls.add(new int[] {bytes, total})));
    assertArrayEquals(expected, out.data.toByteArray());
    assertEquals((expected.length + 999) / 1000, calls.size());
    for (int i = 0; i < calls.size(); i++) {
      assertEquals(Math.min(1000 * (i + 1), expected.length), calls.get(i)[0]);
      assertEquals(expected.length, calls.get(i)[1]);
    }
    assertEquals("progress is null",
        assertThrows(NullPointerException.class, () -> job.writeTo(new Recorder(), (ChunkedWriter.Progress) null))
            .getMessage());
    assertEquals("out is null",
        assertThrows(NullPointerException.class, () -> job.writeTo(null, (b, t) -> {}))
            .getMessage());
  }

  @Test
  void withABandPauseProgressAndInterruptsCountFromTheJobsStart() throws IOException {
    // Three bands of 100 rows of 48 bytes; chunks of 1000 restart with each band.
    PrinterProfile printer = PrinterProfile.builder(PrinterProfile.DOTS_58MM)
        .bandRows(100).chunk(1000, 0).bandPause(5).build();
    int[] pixels = new int[384 * 300];
    SplittableRandom r = new SplittableRandom(9);
    for (int i = 0; i < pixels.length; i++) pixels[i] = 0xFF000000 | r.nextInt(1 << 24);
    PrintJob job = PrintJob.builder(pixels, 384, 300).build(printer);
    byte[] expected = job.escPos();
    Recorder out = new Recorder();
    List<Integer> done = new ArrayList<>();
    job.writeTo(out, (bytes, total) -> {
      assertEquals(expected.length, total);
      done.add(bytes);
    }, ms -> out.events.add("band pause " + ms));
    assertArrayEquals(expected, out.data.toByteArray());
    assertEquals(2, out.events.stream().filter(e -> e.startsWith("band pause")).count());
    for (int i = 1; i < done.size(); i++) assertTrue(done.get(i) > done.get(i - 1), done.toString());
    assertEquals(expected.length, (int) done.get(done.size() - 1));
    // An interrupt in the second band's chunks: the bytes counted from the start of the job.
    Recorder cut = new Recorder();
    int[] bandPauses = {0};
    InterruptedIOException e =
        assertThrows(InterruptedIOException.class, () -> job.writeTo(cut, (bytes, total) -> {
          if (bandPauses[0] == 1) Thread.currentThread().interrupt();
        }, ms -> bandPauses[0]++));
    assertTrue(Thread.interrupted(), "the interrupt flag is set again");
    assertEquals(cut.data.size(), e.bytesTransferred);
    assertTrue(e.bytesTransferred > 4800 && e.bytesTransferred < 9600, e.getMessage());
    assertEquals("interrupted after " + e.bytesTransferred + " of " + expected.length + " bytes",
        e.getMessage());
  }

  @Test
  void badArgumentsWriteNothing() {
    Recorder out = new Recorder();
    assertEquals("progress is null",
        assertThrows(NullPointerException.class,
            () -> ChunkedWriter.write(out, data(10), 4, 0, (ChunkedWriter.Progress) null))
            .getMessage());
    assertEquals("chunk of -1 bytes; it must be 0 (all at once) or more",
        assertThrows(IllegalArgumentException.class,
            () -> ChunkedWriter.write(out, data(10), -1, 0, out.progress())).getMessage());
    assertEquals("pause of -3 ms; it must be 0 or more",
        assertThrows(IllegalArgumentException.class,
            () -> ChunkedWriter.write(out, data(10), 4, -3, out.progress())).getMessage());
    assertEquals("data is null",
        assertThrows(NullPointerException.class,
            () -> ChunkedWriter.write(out, null, 4, 0, out.progress())).getMessage());
    assertEquals(List.of(), out.events);
    assertFalse(Thread.currentThread().isInterrupted());
  }
}
