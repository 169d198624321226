#!/usr/bin/env bash
# Runs a 32-bit x86 test program for ctest, as `run-i686.sh -L SYSROOT PROGRAM ARGS...` (the
# same arguments as qemu-i386): natively with the sysroot's loader where the kernel runs 32-bit
# x86 code, which is the real processor's arithmetic, else under qemu-i386. qemu-i386 7.2 hangs
# in the sysroot glibc's dynamically linked pthread_create before the clone, so under it the
# tests that start threads never end (ctest's timeout stops them). --library-path, like
# LD_LIBRARY_PATH, comes before the host's loader cache, so multiarch libc6:i386 is never taken.
set -euo pipefail
[[ ${1:-} == -L && $# -ge 3 ]] || { echo "run-i686: usage: run-i686.sh -L SYSROOT PROGRAM [ARGS...]" >&2; exit 2; }
sysroot=$2
shift 2
loader=$sysroot/lib/ld-linux.so.2
if "$loader" --version >/dev/null 2>&1; then
  exec "$loader" --library-path "$sysroot/lib" "$@"
fi
echo "run-i686: this kernel does not run 32-bit x86 programs; running under qemu-i386" >&2
exec "$(dirname "${BASH_SOURCE[0]}")/qemu-sysroot.sh" qemu-i386 "$sysroot" "$@"
