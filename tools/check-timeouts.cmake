# Checks that every test of a build tree has a time limit of its own (TIMEOUT), at most MAX
# seconds, so that a hang fails the test instead of holding CI until its end: without one,
# ctest waits 10^7 s. Registered as the ctest test `timeouts` in every build.
#
#   cmake -DCTEST=ctest -DDIR=<build tree> [-DMAX=1200] -P tools/check-timeouts.cmake
#
# Before trusting a clean result it checks itself on a small tree with one test without a limit
# and one with a limit above MAX, which it must both name.
cmake_minimum_required(VERSION 3.19)
if(NOT DEFINED MAX)
  set(MAX 1200)
endif()

# Sets ${out} to the names of the tests of tree ${dir} without a TIMEOUT or with one above MAX,
# and ${count} to the number of tests.
function(tests_without_limit dir out count)
  execute_process(COMMAND ${CTEST} --show-only=json-v1 --test-dir ${dir}
                  OUTPUT_VARIABLE json RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check-timeouts: ctest --show-only failed in ${dir}: ${err}")
  endif()
  string(JSON n LENGTH "${json}" tests)
  set(bad "")
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
      string(JSON name GET "${json}" tests ${i} name)
      set(limit "")
      string(JSON np ERROR_VARIABLE none LENGTH "${json}" tests ${i} properties)
      if(np MATCHES "^[0-9]+$" AND np GREATER 0)
        math(EXPR plast "${np} - 1")
        foreach(j RANGE ${plast})
          string(JSON pname GET "${json}" tests ${i} properties ${j} name)
          if(pname STREQUAL "TIMEOUT")
            string(JSON limit GET "${json}" tests ${i} properties ${j} value)
          endif()
        endforeach()
      endif()
      if(limit STREQUAL "")
        list(APPEND bad "${name} (no TIMEOUT)")
      elseif(limit GREATER MAX)
        list(APPEND bad "${name} (TIMEOUT ${limit} s, above ${MAX} s)")
      endif()
    endforeach()
  endif()
  set(${out} "${bad}" PARENT_SCOPE)
  set(${count} ${n} PARENT_SCOPE)
endfunction()

# The canary tree: a test with a limit, one without, one with too long a limit.
set(canary ${CMAKE_CURRENT_BINARY_DIR}/check-timeouts-canary)
file(REMOVE_RECURSE ${canary})
file(WRITE ${canary}/CTestTestfile.cmake [=[
add_test(limited "true")
set_tests_properties(limited PROPERTIES TIMEOUT 5)
add_test(unlimited "true")
add_test(too_long "true")
set_tests_properties(too_long PROPERTIES TIMEOUT 100000)
]=])
tests_without_limit(${canary} bad n)
file(REMOVE_RECURSE ${canary})
if(NOT bad MATCHES "unlimited" OR NOT bad MATCHES "too_long" OR bad MATCHES "(^|;)limited " OR NOT n EQUAL 3)
  message(FATAL_ERROR "check-timeouts: the check misjudges its canary tree (it named: ${bad})")
endif()

tests_without_limit(${DIR} bad n)
if(n EQUAL 0)
  message(FATAL_ERROR "check-timeouts: no tests in ${DIR}")
endif()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "check-timeouts: tests without a limit of their own:\n  ${text}")
endif()
message(STATUS "check-timeouts: all ${n} tests have a limit of at most ${MAX} s")
