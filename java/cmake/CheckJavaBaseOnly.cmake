# Proves that javac with FLAGS refuses java.awt and javax.imageio: a canary that uses both must
# fail with FLAGS and name both packages, compile without the module limit, and compile with
# FLAGS once its desktop-only lines are gone.
#
#   cmake -DJAVAC=... -DFLAGS=a|b -DCANARY=AwtCanary.java.in -DWORK_DIR=... -P CheckJavaBaseOnly.cmake
string(REPLACE "|" ";" flags "${FLAGS}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/desktop" "${WORK_DIR}/plain")
file(READ "${CANARY}" source)
file(WRITE "${WORK_DIR}/desktop/AwtCanary.java" "${source}")
string(REGEX REPLACE "[^\n]*// desktop-only\n" "" plain "${source}")
file(WRITE "${WORK_DIR}/plain/AwtCanary.java" "${plain}")

function(compile dir out_rc out_text)
  execute_process(
    COMMAND "${JAVAC}" ${ARGN} -d "${WORK_DIR}/${dir}/classes" "${WORK_DIR}/${dir}/AwtCanary.java"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

compile(desktop rc text ${flags})
if(rc EQUAL 0)
  message(FATAL_ERROR "javac ${FLAGS} compiled a class that uses java.awt and javax.imageio")
endif()
foreach(package java.awt javax.imageio)
  if(NOT text MATCHES "package ${package}[^\n]* is not visible")
    message(FATAL_ERROR "javac ${FLAGS} did not refuse ${package}:\n${text}")
  endif()
endforeach()

compile(desktop rc text --release 11)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the canary does not compile even without the module limit:\n${text}")
endif()

compile(plain rc text ${flags})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "javac ${FLAGS} refused the canary without its desktop lines:\n${text}")
endif()
message(STATUS "javac ${FLAGS}: java.awt and javax.imageio refused, java.base accepted")
