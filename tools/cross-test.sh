#!/usr/bin/env bash
# Builds the core, the frames and the C++ tests with Debian's cross compilers and runs the tests
# under qemu-user (i686 natively where the kernel runs 32-bit x86 code: tools/run-i686.sh), so
# every ABI an app ships is checked to give the same bits as x86-64.
#
#   tools/cross-test.sh [aarch64|armhf|i686|aarch64-clang|armhf-clang|i686-clang|all]
#
# aarch64, armhf and i686 use GCC; the -clang ones build the same with clang-19 for the same
# sysroots, as the Android NDK (r28: LLVM 19) compiles with Clang. "all" (the default) runs all six.
#
# Build trees: build-plat-<abi>/ beside the sources (override the parent with KESTA_PLAT_DIR).
# GoogleTest is built from Debian's sources (/usr/src/googletest) once per ABI into
# build-plat-<abi>/gtest-install. The arm64 tree also links the shared library in the Android
# shape (KESTA_ANDROID_SHAPE) for tools/check-android-shape.sh, with GCC and with Clang. The ARM
# trees are then disassembled by tools/check-fma.sh.
# Jobs: KESTA_JOBS (default: the number of cores, at most 6).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
plat_dir=${KESTA_PLAT_DIR:-$root}
jobs=${KESTA_JOBS:-$(n=$(nproc); echo $((n < 6 ? n : 6)))}
gtest_src=${KESTA_GTEST_SRC:-/usr/src/googletest}

die() { echo "cross-test: $*" >&2; exit 1; }

triple_of() {
  case $1 in
    aarch64 | aarch64-clang) echo aarch64-linux-gnu ;;
    armhf | armhf-clang) echo arm-linux-gnueabihf ;;
    i686 | i686-clang) echo i686-linux-gnu ;;
    *) die "unknown ABI '$1' (aarch64, armhf, i686, aarch64-clang, armhf-clang, i686-clang or all)" ;;
  esac
}
# i686 programs run natively where the kernel can (tools/run-i686.sh).
runner_of() {
  case $1 in
    i686*) /usr/i686-linux-gnu/lib/ld-linux.so.2 --version >/dev/null 2>&1 &&
      echo "natively (32-bit x86)" || echo "under qemu-i386" ;;
    *) echo "under $(qemu_of "$1")" ;;
  esac
}

qemu_of() {
  case $1 in
    aarch64*) echo qemu-aarch64 ;;
    armhf*) echo qemu-arm ;;
    i686*) echo qemu-i386 ;;
  esac
}

build_gtest() {
  local abi=$1 toolchain=$2 dir=$3
  if [[ -f $dir/gtest-install/lib/cmake/GTest/GTestConfig.cmake ]]; then return; fi
  [[ -f $gtest_src/CMakeLists.txt ]] ||
    die "no GoogleTest sources in $gtest_src (apt-get install googletest)"
  echo "== $abi: GoogleTest from $gtest_src"
  cmake -S "$gtest_src" -B "$dir/gtest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$dir/gtest-install" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    >"$dir/gtest-configure.log" 2>&1 || { cat "$dir/gtest-configure.log"; die "$abi: GoogleTest configure failed"; }
  ninja -C "$dir/gtest-build" -j"$jobs" install >"$dir/gtest-build.log" 2>&1 ||
    { tail -40 "$dir/gtest-build.log"; die "$abi: GoogleTest build failed"; }
}

run_abi() {
  local abi=$1 triple qemu dir toolchain extra=()
  triple=$(triple_of "$abi")
  qemu=$(qemu_of "$abi")
  command -v "$triple-g++" >/dev/null || die "$triple-g++ missing (apt-get install g++-$triple)"
  if [[ $abi == *-clang ]]; then command -v clang++-19 >/dev/null || die "clang++-19 missing (apt-get install clang-19)"; fi
  command -v "$qemu" >/dev/null || die "$qemu missing (apt-get install qemu-user)"
  dir=$plat_dir/build-plat-$abi
  toolchain=$root/cmake/toolchains/$abi.cmake
  mkdir -p "$dir"
  build_gtest "$abi" "$toolchain" "$dir"
  if [[ $abi == aarch64* ]]; then extra+=(-DKESTA_ANDROID_SHAPE=ON); fi
  echo "== $abi: configure and build ($triple, $jobs jobs)"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DKESTA_WERROR=ON -DKESTA_TESTS=ON -DKESTA_JAVA=OFF \
    -DKESTA_JNI_LIB=ON -DKESTA_BENCH=OFF -DKESTA_FUZZ=OFF \
    -DGTest_DIR="$dir/gtest-install/lib/cmake/GTest" "${extra[@]}" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; die "$abi: configure failed"; }
  ninja -C "$dir" -j"$jobs" >"$dir/build.log" 2>&1 ||
    { grep -B2 -A20 -m3 'error' "$dir/build.log" || tail -60 "$dir/build.log"; die "$abi: build failed"; }
}

# The test runs of all ABIs go side by side: each is one emulated process, mostly busy with a
# few long differential tests, so running them together is what keeps the wall time down.
test_abi() {
  local abi=$1 dir=$plat_dir/build-plat-$1 start=$SECONDS
  local run=("$root/tools/qemu-sysroot.sh" "$(qemu_of "$abi")" "/usr/$(triple_of "$abi")")
  [[ $abi != i686* ]] || run=("$root/tools/run-i686.sh" -L /usr/i686-linux-gnu)
  # Then the goldens and the frame tests once more on one thread (KESTA_THREADS=1), the code
  # that ran before threads came in; the first run leaves KESTA_THREADS as it finds it.
  if (cd "$dir" && ctest --output-on-failure --timeout 1200) >"$dir/test.log" 2>&1 &&
    KESTA_THREADS=1 timeout 600 "${run[@]}" "$dir/tests/kesta_tests" --gtest_filter='Golden*:Frames*' \
      >>"$dir/test.log" 2>&1; then
    echo "== $abi: kesta_tests passed $(runner_of "$abi") in $((SECONDS - start)) s"
  else
    echo "== $abi: kesta_tests FAILED $(runner_of "$abi"); $dir/test.log:"
    grep -E 'Failure|FAILED|Expected|Which is|Actual|error' "$dir/test.log" | head -60
    return 1
  fi
}

target=${1:-all}
case $target in
  all) abis=(aarch64 armhf i686 aarch64-clang armhf-clang i686-clang) ;;
  aarch64 | armhf | i686 | aarch64-clang | armhf-clang | i686-clang) abis=("$target") ;;
  -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
  *) die "unknown ABI '$target' (aarch64, armhf, i686, aarch64-clang, armhf-clang, i686-clang or all)" ;;
esac
for abi in "${abis[@]}"; do run_abi "$abi"; done
pids=()
for abi in "${abis[@]}"; do
  test_abi "$abi" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[[ $failed -eq 0 ]] || die "tests failed on at least one ABI (see above)"

# The ARM trees must hold no fused multiply-add. The tests notice one only where some input
# rounds differently; the disassembly shows it whatever the inputs.
fma_files=()
for abi in "${abis[@]}"; do
  [[ $abi == aarch64* || $abi == armhf* ]] || continue
  dir=$plat_dir/build-plat-$abi
  fma_files+=("$dir/libkesta_core.a" "$dir/libBmpJniUtil.so")
  while IFS= read -r o; do fma_files+=("$o"); done < <(find "$dir/CMakeFiles/kesta_jni.dir" -name '*.o' | sort)
done
if [[ ${#fma_files[@]} -gt 0 ]]; then "$root/tools/check-fma.sh" "${fma_files[@]}" || die "fused multiply-add found"; fi
echo "cross-test: ${abis[*]}: all passed"
