# The common part of the cross toolchains: set KESTA_CROSS_TRIPLE, KESTA_CROSS_PROCESSOR,
# KESTA_CROSS_QEMU, KESTA_CROSS_COMPILER (gcc or clang) and, where the ABI needs them,
# KESTA_CROSS_FLAGS, then include this file.
#
# Libraries and headers come from Debian's cross sysroot /usr/<triple> only, never from the host.
# GoogleTest is not in that sysroot: tools/cross-test.sh builds it from source for the ABI and
# passes GTest_DIR. Clang's driver finds the same sysroot and its libstdc++. Clang is clang-19,
# the LLVM of the Android NDK r28, so that the Clang builds count and test what apps ship.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTA_CROSS_PROCESSOR})

if(KESTA_CROSS_COMPILER STREQUAL "clang")
  set(CMAKE_C_COMPILER clang-19)
  set(CMAKE_CXX_COMPILER clang++-19)
  set(CMAKE_C_COMPILER_TARGET ${KESTA_CROSS_TRIPLE})
  set(CMAKE_CXX_COMPILER_TARGET ${KESTA_CROSS_TRIPLE})
else()
  set(CMAKE_C_COMPILER ${KESTA_CROSS_TRIPLE}-gcc)
  set(CMAKE_CXX_COMPILER ${KESTA_CROSS_TRIPLE}-g++)
endif()
set(CMAKE_AR ${KESTA_CROSS_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KESTA_CROSS_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${KESTA_CROSS_TRIPLE}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${KESTA_CROSS_TRIPLE}-objdump CACHE FILEPATH "")

if(KESTA_CROSS_FLAGS)
  set(CMAKE_C_FLAGS_INIT "${KESTA_CROSS_FLAGS}")
  set(CMAKE_CXX_FLAGS_INIT "${KESTA_CROSS_FLAGS}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${KESTA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test binary through user-mode emulation with the sysroot's loader and libc,
# ahead of any multiarch libraries of the host (tools/qemu-sysroot.sh says why); i686 through
# tools/run-i686.sh, which does the same natively or under qemu-i386.
if(KESTA_CROSS_QEMU MATCHES "^qemu-")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tools/qemu-sysroot.sh
      ${KESTA_CROSS_QEMU} /usr/${KESTA_CROSS_TRIPLE})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTA_CROSS_QEMU} -L /usr/${KESTA_CROSS_TRIPLE})
endif()
