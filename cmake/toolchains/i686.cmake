# Cross build for 32-bit x86 (x86; KestaFlags adds -msse2 -mfpmath=sse) with Debian's i686-linux-gnu toolchain; tests run under qemu-i386.
#
# Libraries and headers come from the cross sysroot /usr/i686-linux-gnu only, never from the host.
# GoogleTest is not in that sysroot: tools/cross-test.sh builds it from source for this ABI and
# passes GTest_DIR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KESTA_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_C_COMPILER ${KESTA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KESTA_CROSS_TRIPLE}-g++)
set(CMAKE_AR ${KESTA_CROSS_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KESTA_CROSS_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${KESTA_CROSS_TRIPLE}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${KESTA_CROSS_TRIPLE}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${KESTA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test binary through user-mode emulation with the sysroot's loader and libc.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /usr/${KESTA_CROSS_TRIPLE})
