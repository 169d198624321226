# arm64 (arm64-v8a) with Debian's GCC cross toolchain; tests run under qemu-aarch64.
set(KESTA_CROSS_COMPILER gcc)
set(KESTA_CROSS_TRIPLE aarch64-linux-gnu)
set(KESTA_CROSS_PROCESSOR aarch64)
set(KESTA_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
