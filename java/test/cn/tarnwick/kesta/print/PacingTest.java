package cn.tarnwick.kesta.print;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.Socket;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/**
 * The paced writer against a printer model on 127.0.0.1 with a finite receive buffer and a head
 * of a given speed: nothing lost, the dots of the preview, and the time the head needs.
 */
@Timeout(value = 60, unit = TimeUnit.SECONDS)
class PacingTest {
  static final int BUFFER = 4096;
  static final int SPEED = 60;
  // Faster than the head takes the photo (34,560 bytes/s at 60 mm/s): the head is what it
  // waits for, and about 1.4 s of paper is what the test takes.
  static final int LINK = 100_000;

  static PrinterProfile.Builder printer() {
    return PrinterProfile.builder(PrinterProfile.DOTS_80MM);
  }

  static PrinterProfile paced(PrinterProfile.Builder b) {
    return b.receiveBuffer(BUFFER).printSpeed(SPEED).linkRate(LINK).build();
  }

  /** The job sent to a fresh model over 127.0.0.1, the socket closed after it. */
  static PrinterModel.Result send(PrintJob job, int units) throws Exception {
    try (PrinterModel model = new PrinterModel(BUFFER, SPEED, units)) {
      try (Socket s = new Socket(InetAddress.getLoopbackAddress(), model.port())) {
        s.setTcpNoDelay(true);
        assertEquals(job.escPos().length, job.writeTo(s.getOutputStream()));
      }
      return model.await(30_000);
    }
  }

  /** The dots the model kept, read back with feeds as white rows, against the preview. */
  static void assertPrintsThePreview(PrintJob job, byte[] kept, String what) {
    EscPosDecoder d = EscPosDecoder.decodeFeedingRows(kept, false, job.width(), 1);
    int[] preview = job.preview();
    assertTrue(d.rows.size() >= job.height(), what + ": " + d.rows.size() + " rows");
    for (int y = 0; y < job.height(); y++) {
      for (int x = 0; x < job.width(); x++) {
        if ((preview[y * job.width() + x] == 0xFF000000) != d.rows.get(y)[x]) {
          throw new AssertionError(what + ": dot " + x + "," + y + " differs from the preview");
        }
      }
    }
  }

  /** max(bytes / link rate, paper / speed), the paper counted from what the model decoded. */
  static double lowerBound(byte[] kept) {
    int rows = EscPosDecoder.decodeFeedingRows(kept, false, PrinterProfile.DOTS_80MM, 1).rows.size();
    return Math.max((double) kept.length / LINK, rows / (SPEED * 8.0));
  }

  @Test
  void aPacedPhotoLosesNothingPrintsThePreviewAndTakesTheTimeTheHeadNeeds() throws Exception {
    Object[][] cases = {
      {"photo", Tickets.photoJob(paced(printer()))},
      {"receipt with feeds", Tickets.job(Tickets.receipt(), paced(printer().feedBlank(true)))},
    };
    for (Object[] c : cases) {
      PrintJob job = (PrintJob) c[1];
      String what = (String) c[0];
      PrinterModel.Result got = send(job, 1);
      assertEquals(0, got.dropped, what + ": bytes lost");
      assertEquals(job.escPos().length, got.kept.length, what);
      assertPrintsThePreview(job, got.kept, what);
      double bound = lowerBound(got.kept);
      assertTrue(got.seconds >= bound * 0.999 && got.seconds <= bound * 1.10,
          String.format(Locale.ROOT, "%s: %.3f s against a bound of %.3f s", what, got.seconds, bound));
    }
    assertTrue(Tickets.photoJob(paced(printer())).escPos().length > 48_000);
  }

  @Test
  void unpacedTheSameJobOverrunsTheBuffer() throws Exception {
    // Chunks back to back, as without pacing an app would send them.
    PrintJob job = Tickets.photoJob(printer().chunk(512, 0).build());
    PrinterModel.Result got = send(job, 1);
    assertTrue(got.dropped > job.escPos().length / 2, got.dropped + " bytes lost");
  }

  /** Counts what is written; blocks nothing. */
  static final class Counting extends OutputStream {
    int count;

    @Override
    public void write(int b) {
      count++;
    }

    @Override
    public void write(byte[] b, int off, int len) {
      count += len;
    }
  }

  @Test
  void progressAndAnInterruptWorkAsUnpaced() throws Exception {
    // 1 mm/s: the second quarter of the buffer waits for 8 rows a second.
    PrintJob job = Tickets.photoJob(printer().receiveBuffer(1024).printSpeed(1).build());
    Counting out = new Counting();
    List<int[]> calls = new ArrayList<>();
    CompletableFuture<Throwable> thrown = new CompletableFuture<>();
    Thread writer = new Thread(() -> {
      try {
        job.writeTo(out, (bytes, total) -> {
          synchronized (calls) {
            calls.add(new int[] {bytes, total});
          }
        });
        thrown.complete(null);
      } catch (Throwable e) {
        thrown.complete(e);
      }
    });
    writer.start();
    Thread.sleep(300);
    writer.interrupt();
    Throwable e = thrown.get(10, TimeUnit.SECONDS);
    assertTrue(e instanceof InterruptedIOException, String.valueOf(e));
    assertEquals(out.count, ((InterruptedIOException) e).bytesTransferred);
    assertTrue(out.count > 0 && out.count < job.escPos().length, out.count + " bytes");
    synchronized (calls) {
      assertEquals(out.count, calls.get(calls.size() - 1)[0]);
      for (int[] call : calls) assertEquals(job.escPos().length, call[1]);
    }
    // Fast enough, the whole job and the last call says so.
    PrintJob quick = Tickets.photoJob(printer().receiveBuffer(1 << 20).printSpeed(1000).build());
    int[] last = {0, 0};
    ByteArrayOutputStream all = new ByteArrayOutputStream();
    quick.writeTo(all, (bytes, total) -> {
      last[0] = bytes;
      last[1] = total;
    });
    assertEquals(quick.escPos().length, all.size());
    assertEquals(all.size(), last[0]);
  }

  @Test
  void aBufferSmallerThanARowIsRefusedAndNothingIsSent() throws IOException {
    Object[][] cases = {
      {RasterCommand.GS_V0, 70, "a receive buffer of 70 bytes holds less than one printed row of"
          + " this job (82 bytes in GS v 0); nothing was sent"},
      {RasterCommand.ESC_STAR, 1000, "a receive buffer of 1000 bytes holds less than one printed"
          + " row of this job (1739 bytes in ESC *); nothing was sent"},
    };
    for (Object[] c : cases) {
      PrintJob job = Tickets.photoJob(printer().command((RasterCommand) c[0])
          .receiveBuffer((Integer) c[1]).printSpeed(60).build());
      Counting out = new Counting();
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> job.writeTo(out));
      assertEquals(c[2], e.getMessage());
      assertEquals(0, out.count);
    }
    assertEquals("a receive buffer of 4096 bytes without a print speed: the writer paces by both;"
        + " give printSpeed too",
        assertThrows(IllegalArgumentException.class,
            () -> printer().receiveBuffer(4096).build()).getMessage());
  }

  /**
   * The figures for the receipt, the photo and the label on the model (4 KB, 60 mm/s, the
   * link declared at 100,000 bytes/s): bytes with and without feeds, and with and without pacing
   * the bytes lost and the head's time against the bound.
   */
  public static void main(String[] args) throws Exception {
    Object[][] pictures = {
      {"receipt 576x800", Tickets.receipt(), true}, {"photo 576x670", Tickets.photo(), false},
      {"label 576x600", Tickets.label(), true},
    };
    System.out.println(
        "picture          feeds  bytes  paced: lost  time s bound s | unpaced: lost  time s");
    for (Object[] p : pictures) {
      int[] picture = (int[]) p[1];
      for (boolean feeds : new boolean[] {false, true}) {
        PrinterProfile.Builder b = printer().feedBlank(feeds);
        PrintJob paced = (Boolean) p[2] ? Tickets.job(picture, paced(b))
            : PrintJob.builder(picture, Tickets.WIDTH, picture.length / Tickets.WIDTH).build(paced(b));
        PrintJob unpaced = (Boolean) p[2]
            ? Tickets.job(picture, printer().feedBlank(feeds).chunk(512, 0).build())
            : PrintJob.builder(picture, Tickets.WIDTH, picture.length / Tickets.WIDTH)
                .build(printer().feedBlank(feeds).chunk(512, 0).build());
        PrinterModel.Result a = send(paced, 1);
        PrinterModel.Result u = send(unpaced, 1);
        System.out.println(String.format(Locale.ROOT, "%-16s %-5s %6d %11d %6.3f %7.3f | %13d %7.3f",
            p[0], feeds ? "on" : "off", paced.escPos().length, a.dropped, a.seconds,
            lowerBound(a.kept), u.dropped, u.seconds));
      }
    }
  }
}
