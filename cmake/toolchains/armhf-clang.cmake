# 32-bit ARM with Clang, the NDK's compiler; tests run under qemu-arm.
set(KESTA_CROSS_COMPILER clang)
set(KESTA_CROSS_TRIPLE arm-linux-gnueabihf)
set(KESTA_CROSS_PROCESSOR armv7-a)
set(KESTA_CROSS_QEMU qemu-arm)
# An armeabi-v7a device of today: NEON with VFPv4, which has the fused VFMA/VFMS instructions,
# so that the no-contraction flags are put to the test here as on arm64.
set(KESTA_CROSS_FLAGS "-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
