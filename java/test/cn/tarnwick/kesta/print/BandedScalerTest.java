package cn.tarnwick.kesta.print;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.SplittableRandom;
import java.util.concurrent.CancellationException;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ThreadFactory;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/**
 * The scaler in bands on several threads against the one-thread scaler it replaced, kept word
 * for word as {@link ReferenceAreaScaler}; where the threads come from, and what happens when
 * they cannot be had or the job is interrupted.
 */
@Timeout(value = 120, unit = TimeUnit.SECONDS)
class BandedScalerTest {
  private final ThreadFactory ownThreads = RowBands.threads;

  @AfterEach
  void restoreThreads() {
    RowBands.threads = ownThreads;
    Thread.interrupted();
  }

  /** The layer's threads, recorded as they are made. */
  static final class Recording implements ThreadFactory {
    final List<Thread> made = Collections.synchronizedList(new ArrayList<>());
    private final ThreadFactory inner;

    Recording(ThreadFactory inner) {
      this.inner = inner;
    }

    @Override
    public Thread newThread(Runnable task) {
      Thread t = inner.newThread(task);
      made.add(t);
      return t;
    }
  }

  static int[] reference(int[] src, int sw, int sh, int dw, int dh, int bg) {
    return new ReferenceAreaScaler(sw, sh, dw, dh).run(src, bg);
  }

  static int[] banded(PictureRows src, int dw, int dh, int bg, int threads) {
    return new AreaScaler(src.width, src.height, dw, dh).run(src, bg, threads, null, 0);
  }

  @Test
  void bandsGiveTheOneThreadScalersBitsOnEveryKindOfPicture() {
    SplittableRandom r = new SplittableRandom(4000);
    // {width, height, new width, new height}: shrinking by factors that do not divide, a source
    // row shared by two output rows at every band edge, enlarging, mixed, more than 257 source
    // rows to an output row (planar sums), bands of one row, the receipt and a photo's shape.
    int[][] sizes = {
      {600, 800, 384, 512}, {577, 801, 383, 533}, {576, 800, 384, 533}, {97, 89, 96, 88},
      {50, 40, 97, 89}, {33, 4000, 7, 16}, {300, 263, 100, 32}, {1000, 750, 576, 432},
      {64, 32, 64, 33}, {17, 19, 3, 32}, {2001, 97, 577, 40},
    };
    for (int[] c : sizes) {
      for (int kind = 0; kind < 6; kind++) {
        int[] src = ScalingTest.alphaPicture(c[0], c[1], kind, r);
        int bg = r.nextInt(1 << 24);
        int[] want = reference(src, c[0], c[1], c[2], c[3], bg);
        for (int threads = 1; threads <= 4; threads++) {
          int[] got = banded(PictureRows.of(src, c[0], c[1]), c[2], c[3], bg, threads);
          assertArrayEquals(want, got,
              c[0] + "x" + c[1] + " -> " + c[2] + "x" + c[3] + " kind " + kind + ", " + threads);
        }
      }
    }
  }

  @Test
  void tallOutputRowsOfBrightPixelsNearTheTopOfTheirSums() {
    // More than 257 source rows to an output row (a sum a channel) with the weights' total
    // 20011 · 300 close to where 32-bit sums end: d × a group of bright columns passes 2³¹ on
    // the way.
    SplittableRandom r = new SplittableRandom(20011);
    int[][] sizes = {{20011, 300, 20010, 1}, {4001, 301, 3999, 2}, {6000, 1000, 384, 3}};
    for (int[] c : sizes) {
      int[] src = ScalingTest.alphaPicture(c[0], c[1], 5, r);
      for (int i = 0; i < src.length; i++) src[i] |= 0xF0F0F0;
      int[] want = reference(src, c[0], c[1], c[2], c[3], 0xFFFFFF);
      assertArrayEquals(want, banded(PictureRows.of(src, c[0], c[1]), c[2], c[3], 0xFFFFFF, 1));
      assertArrayEquals(want, banded(PictureRows.of(src, c[0], c[1]), c[2], c[3], 0xFFFFFF, 4));
    }
  }

  @Test
  void seeThroughRowsOnEitherSideOfABandEdgeAreComposited() {
    // Clear rows only just above and below each band's first row: a band that took over the
    // previous band's "these rows were opaque" state, or its shared row, would show it.
    SplittableRandom r = new SplittableRandom(21);
    int sw = 301;
    int sh = 403;
    int dh = 133;
    for (int threads = 2; threads <= 4; threads++) {
      int[] src = new int[sw * sh];
      for (int i = 0; i < src.length; i++) src[i] = 0xFF000000 | r.nextInt(1 << 24);
      for (int band = 1; band < threads; band++) {
        int first = dh * band / threads; // the band's first output row
        int row = (int) ((long) first * sh / dh); // its first source row
        for (int y = Math.max(0, row - 2); y < Math.min(sh, row + 2); y++) {
          for (int x = 0; x < sw; x++) src[y * sw + x] &= 0x00FFFFFF | r.nextInt(256) << 24;
        }
      }
      int[] want = reference(src, sw, sh, 200, dh, 0x204060);
      assertArrayEquals(want, banded(PictureRows.of(src, sw, sh), 200, dh, 0x204060, threads));
    }
  }

  @Test
  void rowsAtAnOffsetAndStrideAndBottomUpScaleAsTheArrayDoes() {
    SplittableRandom r = new SplittableRandom(7);
    int sw = 450;
    int sh = 330;
    int[] src = ScalingTest.alphaPicture(sw, sh, 4, r);
    int[] want = reference(src, sw, sh, 384, 282, 0xFFFFFF);
    int stride = sw + 13;
    int[] down = new int[5 + stride * sh];
    int[] up = new int[5 + stride * sh];
    for (int y = 0; y < sh; y++) {
      System.arraycopy(src, y * sw, down, 5 + y * stride, sw);
      System.arraycopy(src, y * sw, up, 5 + (sh - 1 - y) * stride, sw);
    }
    assertArrayEquals(want, banded(PictureRows.of(down, 5, stride, sw, sh), 384, 282, 0xFFFFFF, 4));
    assertArrayEquals(want,
        banded(PictureRows.of(up, 5 + (sh - 1) * stride, -stride, sw, sh), 384, 282, 0xFFFFFF, 3));
  }

  @Test
  void aLargeJobIsMadeOnTheLayersThreadsWhichAreGoneWhenItReturns() {
    // Threads slow to end after their last band: the job must wait for them all the same.
    Recording recording = new Recording(task -> ownThreads.newThread(() -> {
      task.run();
      try {
        Thread.sleep(100);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    }));
    RowBands.threads = recording;
    SplittableRandom r = new SplittableRandom(3);
    int sw = 1400;
    int sh = 1000; // four bands' worth of pixels
    int[] src = ScalingTest.alphaPicture(sw, sh, 5, r);
    int[] want = reference(src, sw, sh, 576, 411, 0xFFFFFF);
    PrintJob.Builder b = PrintJob.builder(src, sw, sh).threads(4);
    assertArrayEquals(want, b.stages(PrinterProfile.builder(576).build()).scaled());
    assertEquals(3, recording.made.size(), "three threads besides the caller's");
    for (Thread t : recording.made) {
      assertFalse(t.isAlive(), t.getName() + " still runs after the job");
      assertTrue(t.getName().startsWith("kesta-print-band-"), t.getName());
    }
    // One thread: the caller's alone, for a large picture too; so for the small ones always.
    recording.made.clear();
    assertArrayEquals(want,
        PrintJob.builder(src, sw, sh).threads(1).stages(PrinterProfile.builder(576).build())
            .scaled());
    int[] small = ScalingTest.alphaPicture(384, 512, 0, r);
    assertArrayEquals(reference(small, 384, 512, 300, 400, 0xFFFFFF),
        PrintJob.builder(small, 384, 512).threads(4).width(300)
            .stages(PrinterProfile.builder(576).build()).scaled());
    assertEquals(0, recording.made.size());
  }

  @Test
  void compositingALargePictureInBandsIsTheCompositeOfTheWhole() {
    Recording recording = new Recording(ownThreads);
    RowBands.threads = recording;
    SplittableRandom r = new SplittableRandom(9);
    int sw = 1000;
    int sh = 4200; // four bands of compositing
    int[] src = ScalingTest.alphaPicture(sw, sh, 0, r);
    int[] want = ImageOps.composite(src, sw, sh, 0x336699);
    assertArrayEquals(want, PictureRows.of(src, sw, sh).composite(0x336699, 4, null));
    assertEquals(3, recording.made.size());
  }

  @Test
  void anExecutorsTasksTakeBandsAndWhatItRefusesOrNeverRunsTheCallerMakes() throws Exception {
    SplittableRandom r = new SplittableRandom(11);
    int sw = 1200;
    int sh = 900;
    int[] src = ScalingTest.alphaPicture(sw, sh, 0, r);
    int[] want = reference(src, sw, sh, 384, 288, 0xFFFFFF);
    AtomicInteger given = new AtomicInteger();
    AtomicInteger ran = new AtomicInteger();
    ExecutorService pool = Executors.newFixedThreadPool(3);
    try {
      Executor counted = task -> {
        given.incrementAndGet();
        pool.execute(() -> {
          ran.incrementAndGet();
          task.run();
        });
      };
      Executor refusing = task -> {
        throw new RejectedExecutionException("full");
      };
      List<Runnable> parked = new ArrayList<>();
      Executor never = parked::add; // takes the tasks and never runs them
      Recording recording = new Recording(ownThreads);
      RowBands.threads = recording;
      for (Executor e : new Executor[] {counted, refusing, never}) {
        int[] got = new AreaScaler(sw, sh, 384, 288)
            .run(PictureRows.of(src, sw, sh), 0xFFFFFF, 4, e);
        assertArrayEquals(want, got);
      }
      assertEquals(3, given.get(), "one task per band besides the caller's");
      assertEquals(3, parked.size());
      for (Runnable task : parked) task.run(); // late: nothing left to take, nothing changes
      assertEquals(0, recording.made.size(), "with an executor the layer starts no thread");
    } finally {
      pool.shutdown();
      assertTrue(pool.awaitTermination(10, TimeUnit.SECONDS));
    }
    // A task may begin after the caller has taken its bands; every one does begin.
    assertEquals(3, ran.get());
  }

  @Test
  void threadsThatCannotBeStartedLeaveTheBandsToTheCaller() {
    SplittableRandom r = new SplittableRandom(13);
    int sw = 1300;
    int sh = 800;
    int[] src = ScalingTest.alphaPicture(sw, sh, 4, r);
    int[] want = reference(src, sw, sh, 576, 354, 0xFFFFFF);
    ThreadFactory[] failing = {
      task -> {
        throw new OutOfMemoryError("unable to create native thread: possibly out of memory");
      },
      task -> {
        // start() of a thread that has run already throws, as a refused start does.
        Thread done = new Thread(() -> {});
        done.start();
        try {
          done.join();
        } catch (InterruptedException e) {
          throw new AssertionError(e);
        }
        return done;
      },
    };
    for (ThreadFactory f : failing) {
      RowBands.threads = f;
      assertArrayEquals(want,
          new AreaScaler(sw, sh, 576, 354).run(PictureRows.of(src, sw, sh), 0xFFFFFF, 4, null));
      assertFalse(Thread.currentThread().isInterrupted());
    }
  }

  @Test
  void anInterruptStopsEveryBandAndIsThrownAsACancellation() throws Exception {
    Recording recording = new Recording(ownThreads);
    RowBands.threads = recording;
    int rows = 4000;
    AtomicInteger done = new AtomicInteger();
    CountDownLatch begun = new CountDownLatch(4);
    Thread caller = Thread.currentThread();
    Thread interrupter = new Thread(() -> {
      try {
        if (begun.await(30, TimeUnit.SECONDS)) caller.interrupt();
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    });
    interrupter.start();
    CancellationException e = assertThrows(CancellationException.class,
        () -> RowBands.run(rows, 4, null, (from, to, stop) -> {
          begun.countDown();
          for (int y = from; y < to && !stop.stopped(); y++) {
            try {
              Thread.sleep(1); // a row's work; a sleep does not notice the flag on its own
            } catch (InterruptedException ie) {
              Thread.currentThread().interrupt();
            }
            done.incrementAndGet();
          }
        }));
    interrupter.join();
    assertTrue(Thread.interrupted(), "the interrupt flag is set again");
    assertTrue(e.getMessage().contains("interrupted"), e.getMessage());
    assertTrue(done.get() < rows, done.get() + " rows: the bands ran on");
    assertEquals(3, recording.made.size());
    for (Thread t : recording.made) assertFalse(t.isAlive(), t.getName() + " runs on");
    int after = done.get();
    Thread.sleep(20);
    assertEquals(after, done.get(), "nothing works after the cancellation");
  }

  @Test
  void aJobOnAnInterruptedThreadIsCancelledAtTheScalerOnAnyNumberOfThreads() {
    int sw = 1100;
    int sh = 1000;
    int[] src = ScalingTest.alphaPicture(sw, sh, 1, new SplittableRandom(5));
    for (int threads : new int[] {1, 4}) {
      Thread.currentThread().interrupt();
      PrintJob.Builder b = PrintJob.builder(src, sw, sh).threads(threads);
      assertThrows(CancellationException.class, () -> b.build(PrinterProfile.builder(576).build()));
      assertTrue(Thread.interrupted(), "flag kept");
      // Not interrupted, the same builder makes the job.
      assertEquals(576, b.build(PrinterProfile.builder(576).build()).width());
    }
  }

  @Test
  void aFailingBandIsThrownToTheCallerAfterTheOthersStop() {
    Recording recording = new Recording(ownThreads);
    RowBands.threads = recording;
    IllegalStateException e = assertThrows(IllegalStateException.class,
        () -> RowBands.run(100, 4, null, (from, to, stop) -> {
          if (from > 0) throw new IllegalStateException("band at " + from);
        }));
    assertTrue(e.getMessage().startsWith("band at "), e.getMessage());
    for (Thread t : recording.made) assertFalse(t.isAlive());
  }

  /**
   * The child of {@link #kestaThreadsInTheEnvironmentSetsTheCount}: scales a photo of four bands'
   * worth in the default mode and prints how many threads the layer started and whether its
   * bits are the reference's.
   */
  public static void main(String[] args) {
    Recording recording = new Recording(RowBands.threads);
    RowBands.threads = recording;
    int[] src = ScalingTest.alphaPicture(1400, 1000, 4, new SplittableRandom(1));
    int[] got = PrintJob.builder(src, 1400, 1000).stages(PrinterProfile.builder(576).build())
        .scaled();
    boolean same = java.util.Arrays.equals(reference(src, 1400, 1000, 576, 411, 0xFFFFFF), got);
    System.out.println("threads " + recording.made.size() + (same ? " same" : " differ"));
  }

  @Test
  void kestaThreadsInTheEnvironmentSetsTheCount() throws Exception {
    // {KESTA_THREADS, the threads the layer starts besides the caller's}
    // 65 and "2x" are not taken, as the library takes neither: the cores, at most 4, then.
    String[][] table = {{"1", "0"}, {"2", "1"}, {"3", "2"}, {"64", "3"}, {"65", "AUTO"},
      {"2x", "AUTO"}};
    for (String[] c : table) {
      ProcessBuilder pb = new ProcessBuilder(
          java.nio.file.Paths.get(System.getProperty("java.home"), "bin", "java").toString(),
          "-Xmx256m", "-Djava.library.path=" + System.getProperty("java.library.path"),
          "-cp", PictureRowsTest.location(BandedScalerTest.class) + java.io.File.pathSeparator
              + PictureRowsTest.location(PrintJob.class),
          BandedScalerTest.class.getName());
      pb.environment().put("KESTA_THREADS", c[0]);
      Process child = pb.redirectErrorStream(true).start();
      String said;
      try (java.io.InputStream in = child.getInputStream()) {
        said = new String(in.readAllBytes(), java.nio.charset.StandardCharsets.UTF_8).trim();
      }
      assertTrue(child.waitFor(60, TimeUnit.SECONDS), "the child ran past a minute");
      assertEquals(0, child.exitValue(), said);
      String made = c[1].equals("AUTO")
          ? Integer.toString(Math.min(4, Runtime.getRuntime().availableProcessors()) - 1)
          : c[1];
      assertEquals("threads " + made + " same", said, "KESTA_THREADS=" + c[0]);
    }
  }

  @Test
  void theThreadCountIsTheAskedOneAtMostFour() {
    assertEquals(1, RowBands.threads(1));
    assertEquals(3, RowBands.threads(3));
    assertEquals(4, RowBands.threads(64));
    int auto = RowBands.threads(0);
    assertTrue(auto >= 1 && auto <= 4, "" + auto);
    assertThrows(IllegalArgumentException.class,
        () -> PrintJob.builder(new int[1], 1, 1).threads(-1));
  }
}
