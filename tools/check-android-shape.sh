#!/usr/bin/env bash
# Checks the arm64 library in the shape an app ships it, on the nearest thing to an NDK build
# that this machine has: the cross toolchain with the Android link flags (KESTA_ANDROID_SHAPE,
# made by tools/cross-test.sh aarch64).
#
#   tools/check-android-shape.sh [path/to/libBmpJniUtil.so...]
#
# Default: the GCC build (build-plat-aarch64) and, where it exists, the Clang build
# (build-plat-aarch64-clang).
# LOAD segments aligned to 16 KB pages, no text relocations, liblog and libjnigraphics NEEDED,
# no shared C++ runtime NEEDED and no C++ runtime code inside (no exceptions, no RTTI), no
# executable stack, exactly the specified dynamic symbols
# (tools/check-exports.sh) and no fused multiply-add (tools/check-fma.sh).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
plat_dir=${KESTA_PLAT_DIR:-$root}
libs=("$@")
if [[ ${#libs[@]} -eq 0 ]]; then
  libs=("$plat_dir/build-plat-aarch64/libBmpJniUtil.so")
  [[ -f $plat_dir/build-plat-aarch64-clang/libBmpJniUtil.so ]] &&
    libs+=("$plat_dir/build-plat-aarch64-clang/libBmpJniUtil.so")
fi

status=0
fail() { echo "check-android-shape: $lib: $*" >&2; status=1; }

for lib in "${libs[@]}"; do
  if [[ ! -f $lib ]]; then
    echo "check-android-shape: $lib missing; run tools/cross-test.sh aarch64" >&2
    status=1
    continue
  fi
  lib_status=$status
  readelf -h "$lib" | grep -q 'Machine:.*AArch64' || fail "not an arm64 ELF file"

  # Every LOAD segment aligned to 0x4000 (16 KB pages load it; 0x10000 would too, but is not what
  # the build asks for).
  loads=$(readelf -lW "$lib" | awk '$1 == "LOAD" {print $NF}')
  [[ -n $loads ]] || fail "no LOAD segment"
  while read -r align; do
    [[ $align == 0x4000 ]] || fail "LOAD segment aligned to $align, not 0x4000"
  done <<<"$loads"

  dynamic=$(readelf -dW "$lib")
  grep -q '(TEXTREL)' <<<"$dynamic" && fail "TEXTREL in the dynamic section"
  grep -Eq '\(FLAGS\).*TEXTREL' <<<"$dynamic" && fail "DF_TEXTREL flag set"
  for need in liblog.so libjnigraphics.so; do
    grep -q "(NEEDED).*\[$need\]" <<<"$dynamic" || fail "$need is not NEEDED"
  done
  if grep -Eq '\(NEEDED\).*\[lib(std)?c\+\+(_shared)?\.so' <<<"$dynamic"; then
    fail "a shared C++ runtime is NEEDED (the app would have to ship it)"
  fi
  readelf -lW "$lib" | awk '$1 == "GNU_STACK"' | grep -q 'RWE' && fail "executable stack"

  # Built without exceptions and RTTI, with no C++ runtime pulled in (statically or not): no
  # personality routine, typeinfo or unwinder, and nothing C++ asked of other libraries.
  cxx_imports=$(aarch64-linux-gnu-nm -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' |
                grep -E '^(_Z|__gxx_|_Unwind_|__cxa_)' | grep -vE '^__cxa_(finalize|atexit)$' || true)
  [[ -z $cxx_imports ]] || fail "imports C++ runtime symbols: $(echo $cxx_imports)"
  cxx_code=$(aarch64-linux-gnu-nm "$lib" 2>/dev/null | awk '{print $NF}' |
             grep -E '^(__gxx_personality|_ZTI|_ZTS|_Unwind_RaiseException|__cxa_throw)' || true)
  [[ -z $cxx_code ]] || fail "carries C++ runtime code: $(echo $cxx_code | head -c 200)"

  NM=aarch64-linux-gnu-nm "$here/check-exports.sh" "$lib" || status=1
  "$here/check-fma.sh" "$lib" || status=1
  if [[ $status -eq $lib_status ]]; then
    echo "check-android-shape: $lib: 16 KB LOAD alignment, no TEXTREL," \
      "liblog and libjnigraphics NEEDED, no C++ runtime, exact exports, no fused multiply-add"
  fi
done
exit $status
