#!/usr/bin/env bash
# Builds the libFuzzer targets (Clang, ASan+UBSan, KESTA_FUZZ) and runs each one briefly from its
# seed corpus in fuzz/corpus/<target>/; any crash, sanitizer report or mismatch fails the run.
#
#   tools/fuzz-smoke.sh [SECONDS_PER_TARGET]     (default 10: about a minute in all)
#
# New inputs go to a scratch directory, never into the tree; a failing input is kept there and
# its path printed. Build tree: build-plat-fuzz (parent: KESTA_PLAT_DIR). docs/platforms.md says
# how to fuzz longer and how to add what was found to the seed corpus.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
plat_dir=${KESTA_PLAT_DIR:-$root}
seconds=${1:-${KESTA_FUZZ_SECONDS:-10}}
jobs=${KESTA_JOBS:-$(n=$(nproc); echo $((n < 6 ? n : 6)))}
dir=$plat_dir/build-plat-fuzz

command -v clang++ >/dev/null || { echo "fuzz-smoke: clang++ missing (apt-get install clang)" >&2; exit 1; }
mkdir -p "$dir"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTA_WERROR=ON -DKESTA_FUZZ=ON -DKESTA_SANITIZE=ON \
  -DKESTA_TESTS=OFF -DKESTA_JAVA=OFF -DKESTA_BENCH=OFF -DKESTA_JNI_LIB=ON >"$dir/kesta-configure.log" 2>&1 ||
  { cat "$dir/kesta-configure.log"; echo "fuzz-smoke: configure failed" >&2; exit 1; }
ninja -C "$dir" -j"$jobs" >"$dir/kesta-build.log" 2>&1 ||
  { grep -A20 -m3 'error' "$dir/kesta-build.log" || tail -40 "$dir/kesta-build.log"; echo "fuzz-smoke: build failed" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kesta-fuzz.XXXXXX")
total=0
status=0
while IFS= read -r target; do
  [[ -n $target ]] || continue
  seeds=$root/fuzz/corpus/$target
  work=$scratch/$target
  mkdir -p "$work/new" "$seeds"
  log=$work/log.txt
  if "$dir/fuzz/$target" "$work/new" "$seeds" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 -artifact_prefix="$work/" \
      >"$log" 2>&1; then
    runs=$(awk '/stat::number_of_executed_units/ {print $NF}' "$log")
    runs=${runs:-0}
    total=$((total + runs))
    printf 'fuzz-smoke: %-16s %9d runs in %ss, no failure\n' "$target" "$runs" "$seconds"
  else
    status=1
    echo "fuzz-smoke: $target FAILED; its log and input are in $work:" >&2
    grep -E 'MISMATCH|FAILED|ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -20 >&2 ||
      tail -30 "$log" >&2
  fi
done <"$dir/fuzz/targets.txt"

if [[ $status -eq 0 ]]; then
  echo "fuzz-smoke: $total executions in all, no failure"
  rm -rf "$scratch"
fi
exit $status
