#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing the project.
#   tools/bootstrap.sh            build, C++ and Java tests
#   tools/bootstrap.sh --all      also clang (and clang-19, the NDK's LLVM, for the cross builds),
#                                 sanitizer runtimes, cross compilers, qemu-user, and the host's
#                                 multiarch libc6:arm64 and libc6:armhf, so that the cross runs
#                                 are always tested beside them (tools/qemu-sysroot.sh)
#   tools/bootstrap.sh --bench    also Google Benchmark and OpenCV for the benchmarks
set -euo pipefail

packages=(cmake ninja-build g++ make libgtest-dev googletest default-jdk-headless junit5)
architectures=()
for arg in "$@"; do
  case "$arg" in
    --all) packages+=(clang libclang-rt-14-dev clang-19 llvm binutils-aarch64-linux-gnu
                      g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu qemu-user
                      libbenchmark-dev libc6:arm64 libc6:armhf)
           architectures+=(arm64 armhf) ;;
    --bench) packages+=(libbenchmark-dev libopencv-dev) ;;
    *) echo "bootstrap: unknown option $arg" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
for a in "${architectures[@]}"; do
  dpkg --print-foreign-architectures | grep -qx "$a" || { echo "bootstrap: adding the $a architecture"; $sudo dpkg --add-architecture "$a"; }
done
echo "bootstrap: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
