package cn.tarnwick.kesta.bench;

import cn.tarnwick.kesta.print.PrintJob;
import cn.tarnwick.kesta.print.PrinterProfile;
import java.io.IOException;
import java.io.InputStream;
import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * This build's print layer against another one's, side by side in one JVM: the other layer's
 * classes (a directory of class files of {@code cn.tarnwick.kesta.print}) are loaded by a loader
 * of their own, which shares everything else, the native library's class included, with this
 * one. Each whole job (build + escPos) is timed in turn with the other layer's, as
 * {@link PrintBench#versus} does.
 */
final class LayerVersus {
  private LayerVersus() {}

  /** Loads cn.tarnwick.kesta.print from {@code dir}, everything else from the parent. */
  static final class OtherLayer extends ClassLoader {
    private final Path dir;

    OtherLayer(Path dir, ClassLoader parent) {
      super(parent);
      this.dir = dir;
    }

    @Override
    protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
      if (!name.startsWith("cn.tarnwick.kesta.print.")) return super.loadClass(name, resolve);
      synchronized (getClassLoadingLock(name)) {
        Class<?> c = findLoadedClass(name);
        if (c == null) {
          Path file = dir.resolve(name.replace('.', '/') + ".class");
          byte[] bytes;
          try (InputStream in = Files.newInputStream(file)) {
            bytes = in.readAllBytes();
          } catch (IOException e) {
            throw new ClassNotFoundException(name + " in " + dir, e);
          }
          c = defineClass(name, bytes, 0, bytes.length);
        }
        if (resolve) resolveClass(c);
        return c;
      }
    }
  }

  /** The other layer's whole job on one picture, as a body to time. */
  static JniBench.Body otherJob(ClassLoader other, int[] pixels, int w, int h, int head)
      throws Throwable {
    MethodHandles.Lookup l = MethodHandles.publicLookup();
    Class<?> profile = other.loadClass("cn.tarnwick.kesta.print.PrinterProfile");
    Class<?> profileBuilder = other.loadClass("cn.tarnwick.kesta.print.PrinterProfile$Builder");
    Class<?> job = other.loadClass("cn.tarnwick.kesta.print.PrintJob");
    Class<?> jobBuilder = other.loadClass("cn.tarnwick.kesta.print.PrintJob$Builder");
    Object b = l.findStatic(profile, "builder", MethodType.methodType(profileBuilder, int.class))
        .invoke(head);
    Object printer = l.findVirtual(profileBuilder, "build", MethodType.methodType(profile))
        .invoke(b);
    MethodHandle builder = l.findStatic(job, "builder",
        MethodType.methodType(jobBuilder, int[].class, int.class, int.class));
    MethodHandle build = l.findVirtual(jobBuilder, "build", MethodType.methodType(job, profile));
    MethodHandle escPos = l.findVirtual(job, "escPos", MethodType.methodType(byte[].class));
    return () -> {
      try {
        Object jb = builder.invoke(pixels, w, h);
        Object j = build.invoke(jb, printer);
        Object bytes = escPos.invoke(j);
        if (bytes == null) throw new AssertionError();
      } catch (Throwable t) {
        throw new IllegalStateException(t);
      }
    };
  }

  static void run(String otherDir, double seconds) {
    ClassLoader other = new OtherLayer(Paths.get(otherDir), LayerVersus.class.getClassLoader());
    System.out.println();
    System.out.println("Whole jobs, this layer against " + otherDir + " in turn, KESTA_THREADS="
        + System.getenv("KESTA_THREADS") + ", " + Runtime.getRuntime().availableProcessors()
        + " cores");
    // {width, height, head, jobs a timing}
    int[][] cases = {
      {384, 512, 384, 20}, {384, 512, 300, 20}, {512, 384, 384, 20}, {200, 300, 384, 20},
      {576, 800, 384, 10}, {4000, 3000, 576, 1}, {4000, 3000, 384, 1},
    };
    for (int[] c : cases) {
      int[] pic = JniBench.scene(c[0], c[1]);
      PrinterProfile p = PrinterProfile.builder(c[2]).build();
      JniBench.Body now = () -> PrintJob.builder(pic, c[0], c[1]).build(p).escPos();
      JniBench.Body before;
      try {
        before = otherJob(other, pic, c[0], c[1], c[2]);
      } catch (Throwable e) {
        throw new IllegalStateException("the other layer in " + otherDir, e);
      }
      PrintBench.versus(c[0] + "×" + c[1] + " → " + c[2], now, "the other layer", before, c[3],
          seconds);
    }
  }
}
