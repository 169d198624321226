# 32-bit x86 (KestaFlags adds -msse2 -mfpmath=sse) with Debian's GCC cross toolchain; tests run under qemu-i386.
set(KESTA_CROSS_COMPILER gcc)
set(KESTA_CROSS_TRIPLE i686-linux-gnu)
set(KESTA_CROSS_PROCESSOR i686)
set(KESTA_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
