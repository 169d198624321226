#!/usr/bin/env bash
# Checks that the builds contain no fused multiply-add or multiply-subtract instruction: a fused
# operation rounds once instead of twice and changes truncated results (the gray value of
# (0, 10, 10) becomes 6 instead of 7). The build forbids contraction; this proves it held, also
# in the x86-64 objects built with -mavx2 or -mavx512f (AVX-512F includes FMA, and Clang
# contracts there unless told not to).
#
#   tools/check-fma.sh [FILE...]
#
# Without arguments it disassembles the core and the frames of build-plat-aarch64 and
# build-plat-armhf (made by tools/cross-test.sh), of their Clang twins build-plat-*-clang where
# they exist, and the arm64 shared libraries; the x86-64 builds run it on their own core as the
# ctest test `fma`. Before trusting a clean result it checks itself on contracted canaries of
# every instruction set, so a changed objdump output cannot make the check pass vacuously.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
plat_dir=${KESTA_PLAT_DIR:-$root}

# arm64: fmadd fmsub fnmadd fnmsub (scalar), fmla fmls (vector, also by element);
# armv7: vfma vfms vfnma vfnms (VFPv4 and NEON); x86-64: vfmadd vfmsub vfnmadd vfnmsub
# vfmaddsub vfmsubadd with their operand orders (132, 213, 231) and types (ss sd ps pd).
pattern='[[:space:]](fn?madd|fn?msub|fml[as]|vfn?m[as]|vfn?m(add|sub)[0-9]{3}[sp][sd]|vfm(addsub|subadd)[0-9]{3}p[sd])([.[:space:]]|$)'

objdump_for() {  # the ELF machine decides the disassembler
  case $(readelf -h "$1" 2>/dev/null | awk -F: '/Machine:/ {print $2}' | head -1) in
    *AArch64*) echo aarch64-linux-gnu-objdump ;;
    *ARM*) echo arm-linux-gnueabihf-objdump ;;
    *) echo objdump ;;
  esac
}

fused_in() {  # prints the fused instructions of one ELF file or archive
  local file=$1 tool
  if [[ $file == *.a ]]; then
    local first
    first=$(mktemp -d)
    (cd "$first" && ar x "$file") || { echo "check-fma: cannot unpack $file" >&2; exit 1; }
    tool=$(objdump_for "$(ls -d "$first"/* | head -1)")
    rm -rf "$first"
  else
    tool=$(objdump_for "$file")
  fi
  "$tool" -d --no-show-raw-insn "$file" | grep -E "$pattern" || true
}

canary() {  # compiler, flags...: the pattern must find the fused instruction of a*b+c
  local cxx=$1; shift
  command -v "$cxx" >/dev/null || return 0
  local dir
  dir=$(mktemp -d)
  printf 'double f(double a, double b, double c) { return a * b + c; }\n' >"$dir/c.cpp"
  "$cxx" -O2 -ffp-contract=fast "$@" -c "$dir/c.cpp" -o "$dir/c.o"
  if [[ -z $(fused_in "$dir/c.o") ]]; then
    rm -rf "$dir"
    echo "check-fma: the check does not see the fused instruction of a canary built by $cxx" >&2
    exit 1
  fi
  rm -rf "$dir"
}

# The NEON forms the sketch's vector path stands beside: the fused vector multiply-adds (vfma.f32
# on armv7, fmla by element on arm64) must be seen, and armv7's unfused vmla.f32 by scalar, which
# rounds the product and then the sum and which that path uses, must not be taken for one.
neon_canary() {  # compiler, flags...
  local cxx=$1; shift
  command -v "$cxx" >/dev/null || return 0
  local dir
  dir=$(mktemp -d)
  cat >"$dir/fused.cpp" <<'CPP'
#include <arm_neon.h>
float32x4_t fused(float32x4_t a, float32x4_t b, float32x4_t c) {
#if defined(__aarch64__)
  return vfmaq_laneq_f32(a, b, c, 1);
#else
  return vfmaq_f32(a, b, c);
#endif
}
CPP
  cat >"$dir/unfused.cpp" <<'CPP'
#include <arm_neon.h>
float32x4_t unfused(float32x4_t a, float32x4_t b, float32x4_t c) {
#if defined(__aarch64__)
  return vaddq_f32(a, vmulq_laneq_f32(b, c, 1));
#else
  return vmlaq_lane_f32(a, b, vget_low_f32(c), 1);
#endif
}
CPP
  "$cxx" -O2 "$@" -c "$dir/fused.cpp" -o "$dir/fused.o"
  "$cxx" -O2 -ffp-contract=off "$@" -c "$dir/unfused.cpp" -o "$dir/unfused.o"
  if [[ -z $(fused_in "$dir/fused.o") ]]; then
    rm -rf "$dir"
    echo "check-fma: the check does not see the fused NEON multiply-add of a canary built by $cxx" >&2
    exit 1
  fi
  if [[ -n $(fused_in "$dir/unfused.o") ]]; then
    rm -rf "$dir"
    echo "check-fma: the check takes the unfused NEON multiply-add built by $cxx for a fused one" >&2
    exit 1
  fi
  rm -rf "$dir"
}

# x86-64: the vector forms a wide path would contract to must be seen, and the separate
# multiply and add the AVX paths use must not be taken for them.
x86_canary() {  # compiler, flags...
  local cxx=$1; shift
  command -v "$cxx" >/dev/null || return 0
  local dir
  dir=$(mktemp -d)
  cat >"$dir/lanes.cpp" <<'CPP'
typedef float Floats __attribute__((vector_size(64)));
Floats lanes(Floats a, Floats b, Floats c) { return a * b + c; }
double one(double a, double b, double c) { return a * b - c; }
CPP
  "$cxx" -O2 -Wno-psabi -ffp-contract=fast "$@" -c "$dir/lanes.cpp" -o "$dir/fused.o"
  "$cxx" -O2 -Wno-psabi -ffp-contract=off "$@" -c "$dir/lanes.cpp" -o "$dir/unfused.o"
  if [[ $(fused_in "$dir/fused.o" | wc -l) -lt 2 ]]; then
    rm -rf "$dir"
    echo "check-fma: the check does not see the fused x86-64 multiply-adds of a canary built by $cxx $*" >&2
    exit 1
  fi
  if [[ -n $(fused_in "$dir/unfused.o") ]]; then
    rm -rf "$dir"
    echo "check-fma: the check takes the unfused x86-64 multiply and add built by $cxx $* for a fused one" >&2
    exit 1
  fi
  rm -rf "$dir"
}

if [[ $(uname -m) == x86_64 ]]; then
  x86_canary clang++ -mavx512f
  x86_canary g++ -mavx2 -mfma
fi
canary aarch64-linux-gnu-g++
canary arm-linux-gnueabihf-g++ -march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard
canary clang++ --target=aarch64-linux-gnu
neon_canary aarch64-linux-gnu-g++
neon_canary arm-linux-gnueabihf-g++ -march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard
neon_canary clang++ --target=arm-linux-gnueabihf -march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard

files=()
for f in "$@"; do files+=("$(realpath -m "$f")"); done
if [[ ${#files[@]} -eq 0 ]]; then
  for abi in aarch64 armhf aarch64-clang armhf-clang; do
    dir=$plat_dir/build-plat-$abi
    if [[ ! -d $dir ]]; then
      [[ $abi == *-clang ]] && continue
      echo "check-fma: $dir missing; run tools/cross-test.sh $abi first" >&2
      exit 1
    fi
    files+=("$dir/libkesta_core.a")
    while IFS= read -r o; do files+=("$o"); done < <(find "$dir/CMakeFiles/kesta_jni.dir" -name '*.o' | sort)
    [[ $abi == aarch64* ]] && files+=("$dir/libBmpJniUtil.so")
  done
fi

status=0
for f in "${files[@]}"; do
  [[ -f $f ]] || { echo "check-fma: $f: no such file" >&2; status=1; continue; }
  found=$(fused_in "$f")
  if [[ -n $found ]]; then
    echo "check-fma: fused multiply-add in $f:" >&2
    head -20 <<<"$found" >&2
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "check-fma: no fused multiply-add in ${#files[@]} files"
exit $status
