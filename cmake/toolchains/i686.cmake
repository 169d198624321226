# 32-bit x86 (KestaFlags adds -msse2 -mfpmath=sse) with Debian's GCC cross toolchain; tests
# run natively where the kernel runs 32-bit x86 code, else under qemu-i386 (tools/run-i686.sh).
set(KESTA_CROSS_COMPILER gcc)
set(KESTA_CROSS_TRIPLE i686-linux-gnu)
set(KESTA_CROSS_PROCESSOR i686)
set(KESTA_CROSS_QEMU ${CMAKE_CURRENT_LIST_DIR}/../../tools/run-i686.sh)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
