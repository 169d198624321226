#!/usr/bin/env bash
# Runs a cross-built program under qemu-user against its cross sysroot's loader and libraries
# only, as `qemu-sysroot.sh QEMU SYSROOT [QEMU-OPTIONS...] PROGRAM [ARGS...]`.
#
# -L alone is not enough: the guest's loader still reads the host's /etc/ld.so.cache, and where
# the host has multiarch libraries of the same architecture (libc6:arm64, libc6:armhf) it loads
# the host's libc beside the sysroot's loader. The versions differ, and the guest crashes in its
# first pthread_create (armv7) or spins (arm64). LD_LIBRARY_PATH is searched before the cache.
set -euo pipefail
[[ $# -ge 3 ]] || { echo "qemu-sysroot: usage: qemu-sysroot.sh QEMU SYSROOT [QEMU-OPTIONS...] PROGRAM [ARGS...]" >&2; exit 2; }
qemu=$1 sysroot=$2
shift 2
[[ -d $sysroot/lib ]] || { echo "qemu-sysroot: no $sysroot/lib" >&2; exit 2; }
exec "$qemu" -L "$sysroot" -E "LD_LIBRARY_PATH=$sysroot/lib" "$@"
