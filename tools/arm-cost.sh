#!/usr/bin/env bash
# Guest instructions per pixel of every native method, through its JNI entry point, under
# qemu-user on x86-64 (SSE2 baseline, and with AVX2), arm64 and armv7, beside OpenCV's nearest
# operations.
#
#   tools/arm-cost.sh [--abi x86_64|x86_64_avx2|aarch64|armhf|all[,...]] [--method NAME[,...]]
#                     [--picture colour|gray|text[,...]] [--no-anchors] [--install-opencv]
#                     [--x86-cpu CPU] [--clang] [--cmake ARG]... [--tsv FILE]
#
# Each figure is (count(K + 2) - count(K)) / (2 * pixels) for K = 1 calls of the method on a
# 576 x 382 picture (tools/icount/rounds.h), less the fake VM's part of the frame (a new result
# array and the copy into it, measured alone as copy-ints / copy-bytes). The counts are exact
# and repeatable, so the table does not depend on the machine. x86-64 runs under
# `qemu-x86_64 -cpu qemu64`: no AVX, so the sketch's run-time dispatch takes the portable (SSE2)
# path, OpenCV its SSE2 kernels and glibc its SSE2 copies; the table says which sketch path ran.
# --x86-cpu max (qemu's own default) lets both dispatch to AVX2 instead. The column
# x86_64_avx2 is the same x86-64 build under `qemu-x86_64 -cpu max,-erms`, for the methods whose
# filters choose AVX2 rows at run time (marked in tools/icount/methods.txt; the others have no
# figure there), so that their AVX2 rows are counted as the SSE2 ones are.
#
# Methods: those of tools/icount/methods.txt (all by default). Anchors (OpenCV 4.6, one
# thread): cvtColor BGRA->GRAY->BGRA beside the point filters and dots, Sobel x and y with abs
# and add beside relief and strokes, GaussianBlur 121 x 121 on float beside the sketch, box +
# sqrBox filters to double at radius 7 on one channel beside wordEnhance and on three beside
# ImageEnhance; counted on x86-64 with the
# host's OpenCV and on arm64 with Debian's arm64 runtime, when installed (--install-opencv
# installs libopencv-imgproc406:arm64; it needs root and apt).
#
# --clang builds with clang-19 (the -clang toolchains; the NDK r28 compiles with LLVM 19), --cmake passes
# a CMake argument to the library's build (e.g. -DKESTA_PORTABLE_VECTORS=ON); either gets build
# trees of its own.
#
# --tsv FILE also writes the figures with three decimals, one line each: method, picture, ABI,
# compiler (gcc or clang), instructions per pixel (tools/icount/check-ceilings.sh reads it).
#
# Every count runs with KESTA_THREADS=1: one thread, so no thread start-up is counted (the
# counter adds up all threads, not atomically).
#
# Build trees: build-icount-plugin/ (the plugin, host gcc) and build-icount-<abi>[-clang][-<hash
# of the CMake arguments>]/ beside the sources (parent: KESTA_PLAT_DIR). Jobs: KESTA_JOBS (default 4). Before counting, each ABI's
# counter is checked on a loop of known length (tools/icount/check-count.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
plat_dir=${KESTA_PLAT_DIR:-$root}
jobs=${KESTA_JOBS:-4}
read -ra all_methods <<<"$(awk '!/^#/ && NF { printf "%s ", $1 }' "$root/tools/icount/methods.txt")"
read -ra avx2_methods <<<"$(awk '!/^#/ && $2 == "avx2" { printf "%s ", $1 }' "$root/tools/icount/methods.txt")"
[[ ${#all_methods[@]} -gt 0 ]] || { echo "arm-cost: no methods in tools/icount/methods.txt" >&2; exit 1; }
all_abis=(x86_64 x86_64_avx2 aarch64 armhf)
all_pictures=(colour gray text)
K=1

die() { echo "arm-cost: $*" >&2; exit 1; }
split() { tr ',' ' ' <<<"$1"; }

abis=("${all_abis[@]}") methods=("${all_methods[@]}") pictures=("${all_pictures[@]}")
anchors=1 install_opencv=0 x86_cpu=qemu64 clang=0 cmake_args=() tsv=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --abi) [[ $2 == all ]] || read -ra abis <<<"$(split "$2")"; shift 2 ;;
    --method) read -ra methods <<<"$(split "$2")"; shift 2 ;;
    --picture) read -ra pictures <<<"$(split "$2")"; shift 2 ;;
    --no-anchors) anchors=0; shift ;;
    --install-opencv) install_opencv=1; shift ;;
    --x86-cpu) x86_cpu=$2; shift 2 ;;
    --clang) clang=1; shift ;;
    --cmake) cmake_args+=("$2"); shift 2 ;;
    --tsv) tsv=$2; shift 2 ;;
    -h | --help) sed -n '2,41p' "$0"; exit 0 ;;
    *) die "unknown argument '$1' (see --help)" ;;
  esac
done
for a in "${abis[@]}"; do [[ " ${all_abis[*]} " == *" $a "* ]] || die "unknown ABI '$a'"; done
for m in "${methods[@]}"; do [[ " ${all_methods[*]} " == *" $m "* ]] || die "unknown method '$m'"; done
for p in "${pictures[@]}"; do [[ " ${all_pictures[*]} " == *" $p "* ]] || die "unknown picture '$p'"; done

export KESTA_THREADS=1

suffix=""
[[ $clang -eq 0 ]] || suffix+=-clang
[[ ${#cmake_args[@]} -eq 0 ]] || suffix+=-$(printf '%s\n' "${cmake_args[@]}" | md5sum | cut -c1-8)
# x86_64_avx2 counts the x86-64 build on another emulated processor: same tree, counts apart.
tree_of() { echo "$plat_dir/build-icount-${1%_avx2}$suffix"; }
counts_of() { if [[ $1 == *_avx2 ]]; then echo "$(tree_of "$1")/counts-avx2"; else echo "$(tree_of "$1")/counts"; fi; }
# Whether ABI counts METHOD: the AVX2 column only the methods with AVX2 rows.
counts_method() { [[ $1 != *_avx2 || " ${avx2_methods[*]} " == *" $2 "* ]]; }

arm64_opencv=/usr/lib/aarch64-linux-gnu/libopencv_imgproc.so.406
if [[ $install_opencv -eq 1 && ! -e $arm64_opencv ]]; then
  echo "== installing Debian's arm64 OpenCV runtime"
  dpkg --add-architecture arm64
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends libopencv-imgproc406:arm64
fi

anchor_of() {
  case $1 in
    gray | single | ink | negative | dots) echo cvtColor ;;
    relief | strokes) echo sobel ;;
    sketch) echo gauss ;;
    wordEnhance) echo box1 ;;
    ImageEnhance) echo box3 ;;
    *) echo "" ;;
  esac
}
copy_of() { case $1 in dots | packing) echo copy-bytes ;; *) echo copy-ints ;; esac; }
qemu_of() {
  case $1 in
    x86_64) echo "qemu-x86_64 -cpu $x86_cpu" ;;
    # Without ERMS: glibc's copies would take `rep movsb`, which the counter counts once a
    # byte (4.4 instead of 0.6 instructions per pixel of an int[] copy).
    x86_64_avx2) echo "qemu-x86_64 -cpu max,-erms" ;;
    aarch64) echo "$root/tools/qemu-sysroot.sh qemu-aarch64 /usr/aarch64-linux-gnu" ;;
    armhf) echo "$root/tools/qemu-sysroot.sh qemu-arm /usr/arm-linux-gnueabihf" ;;
  esac
}
# The arm64 anchor runs against the multiarch OpenCV and libc, not the cross sysroot.
anchor_qemu_of() { case $1 in x86_64) echo "qemu-x86_64 -cpu $x86_cpu" ;; aarch64) echo qemu-aarch64 ;; esac; }

# The plugin: a host object, whatever the guest.
plugin_dir=$plat_dir/build-icount-plugin
plugin=$plugin_dir/icount.so
mkdir -p "$plugin_dir"
if [[ ! -f $plugin || $root/tools/icount/icount.c -nt $plugin ]]; then
  gcc -O2 -std=c11 -Wall -Wextra -Werror -fPIC -shared -fvisibility=hidden \
    -o "$plugin" "$root/tools/icount/icount.c" || die "plugin build failed"
fi

build_abi() {
  local abi=$1 dir toolchain=()
  dir=$(tree_of "$abi")
  if [[ $abi == x86_64* ]]; then
    if [[ $clang -eq 1 ]]; then toolchain=(-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19); fi
  else
    local tc=$abi
    if [[ $clang -eq 1 ]]; then tc+=-clang; fi
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$tc.cmake")
  fi
  mkdir -p "$dir"
  cmake -S "$root/tools/icount" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTA_WERROR=ON \
    "${toolchain[@]}" "${cmake_args[@]}" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; die "$abi: configure failed"; }
  local targets=(icount_driver)
  if [[ $anchors -eq 1 && $(ninja -C "$dir" -t targets all 2>/dev/null) == *$'\nicount_anchor:'* ]]; then
    targets+=(icount_anchor)
  fi
  ninja -C "$dir" -j"$jobs" "${targets[@]}" >"$dir/build.log" 2>&1 ||
    { grep -B2 -A20 -m3 'error' "$dir/build.log" || tail -40 "$dir/build.log"; die "$abi: build failed"; }
  # shellcheck disable=SC2046
  "$root/tools/icount/check-count.sh" $(qemu_of "$abi" | awk '{print $1}') "$plugin" "$dir/icount_driver" \
    $(qemu_of "$abi" | cut -s -d' ' -f2-) >"$dir/check-$abi.log" 2>&1 ||
    { cat "$dir/check-$abi.log"; die "$abi: the counter does not count correctly"; }
}

for abi in "${abis[@]}"; do
  echo "== $abi: build and check the counter" >&2
  build_abi "$abi"
done

# One job per (program, name, picture, calls); each writes "count digest units [path]".
jobfile=$(mktemp)
trap 'rm -f "$jobfile"' EXIT
add_job() {  # abi program qemu name picture calls
  local dir out
  dir=$(tree_of "$1")
  out=$(counts_of "$1")/$4.$5.$6
  # A counting run takes seconds; one that hangs fails the table within minutes.
  printf '%s\n' "timeout 300 $3 -plugin $plugin,out=$out.n $dir/$2 $4 $5 $((K + 2)) $6 >$out.out && cat $out.n $out.out | tr '\n' ' ' >$out && rm $out.n $out.out" >>"$jobfile"
}
for abi in "${abis[@]}"; do
  # No count of an earlier run may stand in for one that failed.
  rm -rf "$(counts_of "$abi")"
  mkdir -p "$(counts_of "$abi")"
  q=$(qemu_of "$abi")
  names=()
  for m in "${methods[@]}"; do if counts_method "$abi" "$m"; then names+=("$m"); fi; done
  [[ ${#names[@]} -gt 0 ]] || continue
  for m in "${names[@]}"; do c=$(copy_of "$m"); [[ " ${names[*]} " == *" $c "* ]] || names+=("$c"); done
  for m in "${names[@]}"; do for p in "${pictures[@]}"; do
    for calls in $K $((K + 2)); do add_job "$abi" icount_driver "$q" "$m" "$p" "$calls"; done
  done; done
  if [[ $anchors -eq 1 && $abi != *_avx2 && -x $(tree_of "$abi")/icount_anchor ]]; then
    q=$(anchor_qemu_of "$abi")
    done_anchors=" "
    for m in "${methods[@]}"; do
      a=$(anchor_of "$m")
      [[ -n $a && $done_anchors != *" $a "* ]] || continue
      done_anchors+="$a "
      for p in "${pictures[@]}"; do
        for calls in $K $((K + 2)); do add_job "$abi" icount_anchor "$q" "$a" "$p" "$calls"; done
      done
    done
  fi
done
echo "== counting: $(wc -l <"$jobfile") runs, $jobs at a time" >&2
start=$SECONDS
xargs -P "$jobs" -d '\n' -I{} sh -c '{}' <"$jobfile" || die "a counting run failed"
echo "== counted in $((SECONDS - start)) s" >&2

# Instructions per unit of one call: reads counts/NAME.PICTURE.{K,K+2}.
per_unit() {  # abi name picture
  local f
  f=$(counts_of "$1")/$2.$3
  [[ -f $f.$K && -f $f.$((K + 2)) ]] || { echo ""; return; }
  awk -v a="$(cat "$f.$K")" -v b="$(cat "$f.$((K + 2))")" 'BEGIN {
    split(a, x, " "); split(b, y, " ");
    printf "%.3f", (y[1] - x[1]) / (2 * y[5]) }'
}
digest_of() { local f; f=$(counts_of "$1")/$2.$3.$K; if [[ -f $f ]]; then awk '{print $3}' "$f"; fi; }
net() {  # abi method picture [decimals]: the method less the fake VM's copies
  local m c
  m=$(per_unit "$1" "$2" "$3"); c=$(per_unit "$1" "$(copy_of "$2")" "$3")
  if [[ -n $m && -n $c ]]; then awk -v m="$m" -v c="$c" -v d="${4:-1}" 'BEGIN { printf "%.*f", d, m - c }'; fi
}
ratio() { if [[ -n $1 && -n $2 ]]; then awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f×", a / b }'; fi; }
anchor_fig() { if [[ -n $2 ]]; then per_unit "$1" "$2" "$3" | awk '{ if ($1 != "") printf "%.1f", $1 }'; fi; }

abi_title() { case $1 in x86_64) echo "x86-64" ;; x86_64_avx2) echo "x86-64 AVX2" ;; aarch64) echo arm64 ;; armhf) echo armv7 ;; esac; }
header="| method | picture |"
rule="|---|---|"
for abi in "${abis[@]}"; do header+=" $(abi_title "$abi") |"; rule+="---|"; done
anchor_abis=()
if [[ $anchors -eq 1 ]]; then
  header+=" anchor |"; rule+="---|"
  for abi in x86_64 aarch64; do
    if [[ " ${abis[*]} " == *" $abi "* && -x $(tree_of "$abi")/icount_anchor ]]; then anchor_abis+=("$abi"); fi
  done
fi
for abi in "${anchor_abis[@]}"; do
  header+=" anchor $(abi_title "$abi") | ratio $(abi_title "$abi") |"; rule+="---|---|"
done
echo
echo "$header"
echo "$rule"
mismatch=0
[[ -z $tsv ]] || : >"$tsv"
for m in "${methods[@]}"; do
  for p in "${pictures[@]}"; do
    line="| $m | $p |"
    for abi in "${abis[@]}"; do line+=" $(net "$abi" "$m" "$p") |"; done
    a=$(anchor_of "$m")
    [[ $anchors -eq 0 ]] || line+=" ${a:-—} |"
    for abi in "${anchor_abis[@]}"; do
      af=$(anchor_fig "$abi" "$a" "$p")
      line+=" ${af} | $(ratio "$(net "$abi" "$m" "$p")" "$af") |"
    done
    echo "$line"
    if [[ -n $tsv ]]; then
      for abi in "${abis[@]}"; do
        counts_method "$abi" "$m" || continue
        n=$(net "$abi" "$m" "$p" 3)
        [[ -n $n ]] || die "$m on $p: no count on $abi"
        printf '%s\t%s\t%s\t%s\t%s\n' "$m" "$p" "$abi" "$([[ $clang -eq 1 ]] && echo clang || echo gcc)" "$n" >>"$tsv"
      done
    fi
    # Every ABI must give the same bits.
    ref=""
    for abi in "${abis[@]}"; do
      counts_method "$abi" "$m" || continue
      d=$(digest_of "$abi" "$m" "$p")
      [[ -z $ref ]] && ref=$d
      [[ $d == "$ref" ]] || { echo "arm-cost: $m on $p: $abi's result differs from $(abi_title "${abis[0]}")'s" >&2; mismatch=1; }
    done
  done
done
echo
for abi in "${abis[@]}"; do
  [[ -d $(counts_of "$abi") && -n $(ls "$(counts_of "$abi")") ]] || continue
  line="fake VM copies subtracted on $(abi_title "$abi"): int[] $(per_unit "$abi" copy-ints "${pictures[0]}")"
  if [[ -f $(counts_of "$abi")/copy-bytes.${pictures[0]}.$K ]]; then
    line+=", byte[] $(per_unit "$abi" copy-bytes "${pictures[0]}")"
  fi
  echo "$line per pixel"
done
for abi in x86_64 x86_64_avx2; do
  [[ " ${abis[*]} " == *" $abi "* ]] || continue
  f=$(ls "$(counts_of "$abi")"/*."${pictures[0]}.$K" 2>/dev/null | head -1)
  [[ -z $f ]] || echo "sketch path counted on $(abi_title "$abi"): $(awk '{print $7}' "$f")"
done
[[ $mismatch -eq 0 ]] || die "results differ between ABIs"
