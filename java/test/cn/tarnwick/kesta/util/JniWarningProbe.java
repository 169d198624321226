package cn.tarnwick.kesta.util;

import static org.junit.jupiter.api.Assertions.assertEquals;

import cn.tarnwick.kesta.bench.NoopFrames;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * Not a test of the library: a call that breaks a JNI rule on purpose. Its ctest entry passes
 * only when the JVM reports the breach, which shows that the other runs would see a warning of
 * the library's.
 */
@Tag("probe")
class JniWarningProbe {
  @Test
  void tooManyLocalReferences() {
    assertEquals(200, NoopFrames.overflowLocalRefs(200));
  }
}
