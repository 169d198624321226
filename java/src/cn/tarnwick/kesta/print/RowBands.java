package cn.tarnwick.kesta.print;

import java.util.concurrent.CancellationException;
import java.util.concurrent.Executor;
import java.util.concurrent.ThreadFactory;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Rows of one picture worked in bands on up to {@link #MAX_THREADS} threads: the caller's and
 * threads the layer starts for the job (or tasks on the app's {@link Executor}). Bands are
 * claimed from a counter, so the caller takes every band nobody else has started: a thread that
 * cannot be started or an executor that refuses or never runs the task costs speed, never the
 * job, and nothing waits for a task that has not begun. The layer's own threads are joined
 * before {@link #run} returns.
 */
final class RowBands {
  /** Past four cores the scaler is bound by memory reads, and a phone has the UI to run too. */
  static final int MAX_THREADS = 4;

  /** The work of bands; {@code stop} is looked at between rows. */
  interface Work {
    void rows(int from, int to, Stop stop);
  }

  /** Set when the job is cancelled; the caller's own band also notices its interrupt here. */
  static final class Stop {
    private final Thread caller;
    private volatile boolean stopped;

    Stop(Thread caller) {
      this.caller = caller;
    }

    boolean stopped() {
      if (!stopped && Thread.currentThread() == caller && caller.isInterrupted()) stopped = true;
      return stopped;
    }
  }

  // Where the layer's threads come from; tests put a failing one here.
  static volatile ThreadFactory threads =
      task -> {
        Thread t = new Thread(task, "kesta-print-band");
        t.setDaemon(true);
        return t;
      };

  private RowBands() {}

  /**
   * The threads a job may use: {@code asked} when 1 or more, else {@code KESTA_THREADS} when it
   * is a number from 1 to 64 (as the library reads it), else the cores; at most
   * {@link #MAX_THREADS}. Read at each job: on Android {@code System.getenv} sees
   * {@code Os.setenv}.
   */
  static int threads(int asked) {
    int n = asked;
    if (n < 1) {
      n = Runtime.getRuntime().availableProcessors();
      String env = System.getenv("KESTA_THREADS");
      if (env != null && env.matches("[0-9]{1,2}")) {
        int v = Integer.parseInt(env);
        if (v >= 1 && v <= 64) n = v;
      }
    }
    return Math.max(1, Math.min(MAX_THREADS, n));
  }

  /**
   * Bands for a picture of {@code pixels} and {@code rows} rows: one a thread, but no fewer than
   * {@code perBand} pixels (0: any number) and eight rows a band.
   */
  static int bands(int threads, long pixels, long perBand, int rows) {
    long n = Math.min(threads, rows / 8);
    if (perBand > 0) n = Math.min(n, pixels / perBand);
    return (int) Math.max(1, n);
  }

  /**
   * Runs {@code work} over rows [0, rows) in {@code bands} bands of about equal height, on
   * {@code bands} threads at most ({@code executor}'s tasks, or the layer's threads when it is
   * null), the caller among them.
   *
   * @throws CancellationException if the caller is interrupted first; the other bands are
   *     stopped and finished before it is thrown, and the interrupt flag is set again
   */
  static void run(int rows, int bands, Executor executor, Work work) {
    Thread caller = Thread.currentThread();
    Stop stop = new Stop(caller);
    if (bands <= 1) {
      work.rows(0, rows, stop);
      if (stop.stopped()) throw cancelled();
      return;
    }
    Job job = new Job(rows, bands, work, stop);
    Thread[] own = new Thread[bands - 1];
    for (int i = 0; i < bands - 1; i++) {
      try {
        if (executor != null) {
          executor.execute(job::work);
        } else {
          Thread t = threads.newThread(job::work);
          t.setName("kesta-print-band-" + (i + 1));
          t.start();
          own[i] = t;
        }
      } catch (RuntimeException | OutOfMemoryError e) {
        // No thread (or the executor refused): the bands it would have taken are the caller's.
        own[i] = null;
        break;
      }
    }
    job.work();
    boolean interrupted = job.await();
    for (Thread t : own) {
      if (t == null) continue;
      while (true) {
        try {
          t.join();
          break;
        } catch (InterruptedException e) {
          interrupted = true;
          stop.stopped = true;
        }
      }
    }
    if (interrupted) caller.interrupt();
    job.rethrow();
    if (stop.stopped()) throw cancelled();
  }

  private static CancellationException cancelled() {
    Thread.currentThread().interrupt();
    return new CancellationException("the job's thread was interrupted");
  }

  /** The bands of one run and who has finished them. */
  private static final class Job {
    private final int rows;
    private final int bands;
    private final Work work;
    private final Stop stop;
    private final AtomicInteger next = new AtomicInteger();
    private int done; // guarded by this
    private Throwable failure; // guarded by this

    Job(int rows, int bands, Work work, Stop stop) {
      this.rows = rows;
      this.bands = bands;
      this.work = work;
      this.stop = stop;
    }

    void work() {
      for (int i; (i = next.getAndIncrement()) < bands; ) {
        Throwable failed = null;
        try {
          if (!stop.stopped()) {
            work.rows((int) ((long) rows * i / bands), (int) ((long) rows * (i + 1) / bands), stop);
          }
        } catch (RuntimeException | Error e) {
          failed = e;
          stop.stopped = true;
        }
        synchronized (this) {
          if (failed != null && failure == null) failure = failed;
          done++;
          notifyAll();
        }
      }
    }

    /** Waits for every band; an interrupt stops the rest and is returned, not thrown. */
    synchronized boolean await() {
      boolean interrupted = false;
      while (done < bands) {
        try {
          wait();
        } catch (InterruptedException e) {
          interrupted = true;
          stop.stopped = true;
        }
      }
      return interrupted;
    }

    synchronized void rethrow() {
      if (failure instanceof RuntimeException) throw (RuntimeException) failure;
      if (failure instanceof Error) throw (Error) failure;
    }
  }
}
