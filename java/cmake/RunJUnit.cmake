# Runs the JUnit console launcher in a JVM under -Xcheck:jni and fails when the tests fail or
# when the JVM printed a JNI warning (-Xcheck:jni only warns; the tests would still pass).
#
#   cmake -DJAVA=... -DJVM_OPTIONS=a|b -DLIBRARY_PATH=... -DCLASSPATH=... -DLAUNCHER=...
#         -DLAUNCHER_OPTIONS=a|b -DWORK_DIR=... [-DEXPECT_WARNING=ON] -P RunJUnit.cmake
#
# Lists arrive joined with '|' since ';' would split the ctest command line.
string(REPLACE "|" ";" jvm_options "${JVM_OPTIONS}")
string(REPLACE "|" ";" launcher_options "${LAUNCHER_OPTIONS}")
file(MAKE_DIRECTORY "${WORK_DIR}")

execute_process(
  COMMAND "${JAVA}" -Xcheck:jni -Djava.awt.headless=true -Djava.library.path=${LIBRARY_PATH}
          ${jvm_options} -jar "${LAUNCHER}" --class-path "${CLASSPATH}"
          --disable-banner --details=tree --fail-if-no-tests ${launcher_options}
  WORKING_DIRECTORY "${WORK_DIR}"
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
message("${out}")
if(err)
  message("--- standard error ---\n${err}")
endif()

# HotSpot's -Xcheck:jni reports as "WARNING in native method: ..." or "WARNING: JNI ...", and
# "FATAL ERROR in native method" when it aborts.
set(all "${out}\n${err}")
string(REGEX MATCHALL "(WARNING in native method|WARNING: JNI|FATAL ERROR in native method)[^\n]*"
       warnings "${all}")

if(NOT rc EQUAL 0)
  message(FATAL_ERROR "JUnit run failed (exit ${rc})")
endif()
if(EXPECT_WARNING)
  if(NOT warnings)
    message(FATAL_ERROR "the JVM printed no JNI warning although the probe provokes one")
  endif()
  message("JNI warning seen, as the probe intends: ${warnings}")
elseif(warnings)
  list(JOIN warnings "\n  " shown)
  message(FATAL_ERROR "the JVM printed JNI warnings:\n  ${shown}")
endif()
