# Cross build for 32-bit ARM (armeabi-v7a, hard float) with Debian's arm-linux-gnueabihf toolchain; tests run under qemu-arm.
#
# Libraries and headers come from the cross sysroot /usr/arm-linux-gnueabihf only, never from the host.
# GoogleTest is not in that sysroot: tools/cross-test.sh builds it from source for this ABI and
# passes GTest_DIR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)

set(KESTA_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${KESTA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KESTA_CROSS_TRIPLE}-g++)
set(CMAKE_AR ${KESTA_CROSS_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KESTA_CROSS_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${KESTA_CROSS_TRIPLE}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${KESTA_CROSS_TRIPLE}-objdump CACHE FILEPATH "")

# An armeabi-v7a device of today: NEON with VFPv4, which has the fused VFMA/VFMS instructions,
# so that the no-contraction flags are put to the test here as on arm64.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard")

set(CMAKE_FIND_ROOT_PATH /usr/${KESTA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test binary through user-mode emulation with the sysroot's loader and libc.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${KESTA_CROSS_TRIPLE})
