# Cross build for arm-linux-gnueabihf with Clang, the compiler of the Android NDK. Clang contracts
# a*b+c into fused multiply-adds on ARM unless told not to, so this is where the project's
# no-contraction flags matter most. Clang's driver finds Debian's GCC cross sysroot
# /usr/arm-linux-gnueabihf and its libstdc++; tests run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)

set(KESTA_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${KESTA_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${KESTA_CROSS_TRIPLE})
set(CMAKE_AR ${KESTA_CROSS_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KESTA_CROSS_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${KESTA_CROSS_TRIPLE}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${KESTA_CROSS_TRIPLE}-objdump CACHE FILEPATH "")

# As the GCC armv7 build: NEON with VFPv4, which has the fused VFMA/VFMS instructions.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard")

set(CMAKE_FIND_ROOT_PATH /usr/${KESTA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${KESTA_CROSS_TRIPLE})
