# 32-bit x86 with Clang, the NDK's compiler; tests run under qemu-i386.
set(KESTA_CROSS_COMPILER clang)
set(KESTA_CROSS_TRIPLE i686-linux-gnu)
set(KESTA_CROSS_PROCESSOR i686)
set(KESTA_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
