# Compiler flags shared by every target of the project.
#
# Floating point is part of every result: no contraction into fused multiply-adds (clang on
# arm64 contracts by default), no fast-math, and SSE arithmetic on 32-bit x86, whose x87 unit
# would keep excess precision and change truncated values.

set(KESTA_COMMON_FLAGS -ffp-contract=off -fno-fast-math -fno-math-errno)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  list(APPEND KESTA_COMMON_FLAGS -msse2 -mfpmath=sse)
endif()
# Hand-written SSE2/NEON paths off: the portable branches run on the host (pixel/vector_paths.h).
if(KESTA_PORTABLE_VECTORS)
  list(APPEND KESTA_COMMON_FLAGS -DKESTA_PORTABLE_VECTORS=1)
endif()

set(KESTA_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wdouble-promotion -Wformat=2 -Wundef)
if(KESTA_WERROR)
  list(APPEND KESTA_WARNING_FLAGS -Werror)
endif()

set(KESTA_SANITIZE_FLAGS)
if(KESTA_SANITIZE)
  set(KESTA_SANITIZE_FLAGS
      -fsanitize=address,undefined,float-cast-overflow,signed-integer-overflow,shift-base
      -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()

# ThreadSanitizer, for the band runner and the filters' bands (KESTA_TSAN; not with KESTA_SANITIZE,
# the two runtimes do not mix).
if(KESTA_TSAN)
  if(KESTA_SANITIZE)
    message(FATAL_ERROR "KESTA_TSAN and KESTA_SANITIZE exclude each other")
  endif()
  set(KESTA_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()

function(kesta_target_flags target)
  target_compile_options(${target} PRIVATE ${KESTA_COMMON_FLAGS} ${KESTA_WARNING_FLAGS}
                         ${KESTA_SANITIZE_FLAGS})
  if(KESTA_SANITIZE OR KESTA_TSAN)
    target_link_options(${target} PRIVATE ${KESTA_SANITIZE_FLAGS})
  endif()
endfunction()

# Flags for code that is not ours to keep warning-free (test frameworks' macros and the like).
function(kesta_test_flags target)
  target_compile_options(${target} PRIVATE ${KESTA_COMMON_FLAGS} -Wall -Wextra
                         $<$<BOOL:${KESTA_WERROR}>:-Werror> ${KESTA_SANITIZE_FLAGS})
  if(KESTA_SANITIZE OR KESTA_TSAN)
    target_link_options(${target} PRIVATE ${KESTA_SANITIZE_FLAGS})
  endif()
endfunction()
