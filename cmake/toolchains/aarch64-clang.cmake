# arm64 with Clang, the NDK's compiler, which contracts a*b+c into fused multiply-adds on ARM unless told not to: the no-contraction flags matter most here.
set(KESTA_CROSS_COMPILER clang)
set(KESTA_CROSS_TRIPLE aarch64-linux-gnu)
set(KESTA_CROSS_PROCESSOR aarch64)
set(KESTA_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
