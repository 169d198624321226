package cn.tarnwick.kesta.util;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.atomic.AtomicLong;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * Eight threads call all twelve methods at once on arrays of their own, for a bounded time.
 * Every result and every caller array afterwards must equal what a single-threaded run of the
 * same input gave, and the resident memory must not grow from round to round (a buffer not
 * released, or scratch not freed, grows it by the picture's size on every call).
 */
@Tag("stress")
class StressTest {
  static final int THREADS = 8;
  static final long RUN_NANOS = 14_000_000_000L;
  static final long WARMUP_NANOS = 3_000_000_000L;
  // Generous: the heap is fixed and touched up front, so what remains is malloc noise.
  static final long ALLOWED_GROWTH_KB = 96 * 1024;

  /** One call: its input, and what the call leaves when it runs alone. */
  static final class Job {
    final Methods method;
    final Object[] input;
    Object expectedResult;
    Object[] expectedAfter;

    Job(Methods method, Object[] input) {
      this.method = method;
      this.input = input;
    }

    Object[] run() {
      Object[] args = Methods.deepCopy(input);
      Object result = method.call(args);
      Object[] out = Arrays.copyOf(args, args.length + 1);
      out[args.length] = result;
      return out;
    }
  }

  static List<Job> jobsOfThread(int t) {
    // Sizes differ by thread and include odd widths, a single row and a single column.
    int[][] sizes = {{161 + t, 97}, {1, 300 + t}, {420 + 3 * t, 1}, {83, 79 + t}};
    List<Job> jobs = new ArrayList<>();
    int s = 0;
    for (Methods m : Methods.values()) {
      int[] size = sizes[s++ % sizes.length];
      int w = size[0];
      int h = size[1];
      int[] source = Fixtures.scene(w, h, 1000L * t + m.ordinal());
      Object[] args = m.arguments(source, w, h);
      if (m == Methods.CONVERT_STROKE_BY_ARR) args[4] = (t % 2 == 0);
      jobs.add(new Job(m, args));
    }
    return jobs;
  }

  static long residentKb() throws IOException {
    for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
      if (line.startsWith("VmRSS:")) {
        return Long.parseLong(line.replaceAll("[^0-9]", ""));
      }
    }
    throw new IOException("no VmRSS in /proc/self/status");
  }

  @Test
  void eightThreadsAgreeWithOneAndMemoryStaysFlat() throws Exception {
    List<List<Job>> perThread = new ArrayList<>();
    for (int t = 0; t < THREADS; t++) {
      List<Job> jobs = jobsOfThread(t);
      for (Job j : jobs) {
        Object[] out = j.run();
        j.expectedAfter = out;
        j.expectedResult = out[out.length - 1];
      }
      perThread.add(jobs);
    }

    AtomicLong calls = new AtomicLong();
    ConcurrentLinkedQueue<String> mismatches = new ConcurrentLinkedQueue<>();
    ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
    long start = System.nanoTime();
    long end = start + RUN_NANOS;
    List<Thread> threads = new ArrayList<>();
    for (int t = 0; t < THREADS; t++) {
      List<Job> jobs = perThread.get(t);
      int id = t;
      Thread thread =
          new Thread(
              () -> {
                try {
                  while (System.nanoTime() < end && mismatches.size() < 20) {
                    for (Job j : jobs) {
                      Object[] out = j.run();
                      calls.incrementAndGet();
                      String diff = difference(j.expectedAfter, out);
                      if (diff != null) {
                        mismatches.add("thread " + id + ", " + j.method.javaName + ": " + diff);
                      }
                    }
                  }
                } catch (Throwable e) {
                  failures.add(e);
                }
              },
              "stress-" + t);
      threads.add(thread);
      thread.start();
    }

    long baseline = -1;
    long highest = 0;
    List<String> samples = new ArrayList<>();
    while (threads.stream().anyMatch(Thread::isAlive)) {
      Thread.sleep(500);
      long now = System.nanoTime();
      long rss = residentKb();
      if (now - start >= WARMUP_NANOS) {
        if (baseline < 0) {
          baseline = rss;
        } else {
          highest = Math.max(highest, rss);
        }
      }
      samples.add((now - start) / 1_000_000_000L + "s:" + rss / 1024 + "MB");
    }
    for (Thread t : threads) t.join();

    System.out.printf(
        "stress: %d calls by %d threads in %.1f s, %d mismatches; resident %s%n",
        calls.get(), THREADS, (System.nanoTime() - start) / 1e9, mismatches.size(), samples);
    assertTrue(failures.isEmpty(), () -> "a call failed: " + failures.peek());
    assertTrue(mismatches.isEmpty(), () -> String.join("\n", mismatches));
    assertTrue(calls.get() >= THREADS * Methods.values().length, "every thread ran a round");
    assertTrue(baseline > 0, "memory was sampled after the warm-up");
    assertTrue(
        highest - baseline < ALLOWED_GROWTH_KB,
        "resident memory grew from " + baseline / 1024 + " MB to " + highest / 1024 + " MB");
  }

  /** Null when both outcomes are the same, else where they differ first. */
  static String difference(Object[] expected, Object[] actual) {
    assertEquals(expected.length, actual.length);
    for (int i = 0; i < expected.length; i++) {
      Object e = expected[i];
      Object a = actual[i];
      String which = i == expected.length - 1 ? "result" : "argument " + i;
      if (e instanceof int[]) {
        if (!(a instanceof int[]) || !Arrays.equals((int[]) e, (int[]) a)) return which;
      } else if (e instanceof byte[]) {
        if (!(a instanceof byte[]) || !Arrays.equals((byte[]) e, (byte[]) a)) return which;
      }
    }
    return null;
  }
}
