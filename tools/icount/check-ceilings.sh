#!/usr/bin/env bash
# The instruction-count gate: counts every native method under qemu-user (tools/arm-cost.sh,
# colour photo, 576 x 382) on x86-64 (SSE2 baseline, -cpu qemu64), on x86-64 with AVX2 (-cpu
# max,-erms; the methods with AVX2 rows, marked in tools/icount/methods.txt), arm64 and armv7,
# with GCC and with clang-19, and compares each count with its ceiling in ceilings.txt.
#
#   tools/icount/check-ceilings.sh            count, print the table, fail on a rise
#   tools/icount/check-ceilings.sh --update   count and rewrite ceilings.txt from this run
#
# It fails where a count exceeds its ceiling by more than 2 %, and also where one lies more than
# 2 % below it or a method has no ceiling: a change that lowers a count lowers its ceiling in the
# same commit (--update), so that what it won cannot be lost unnoticed later. The counts are
# exact and repeatable (the same compilers give the same count on any machine), which is what
# lets a compiler-steering device in the code (a barrier, an unroll pragma, a per-file flag) be
# guarded by its count: remove it, and the gate names the method, ABI and compiler it cost.
#
# Build trees: those of tools/arm-cost.sh (build-icount-*). Jobs: KESTA_JOBS (default 4).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
table=$root/tools/icount/ceilings.txt
tolerance=2  # per cent
update=0
case ${1:-} in
  --update) update=1 ;;
  "") ;;
  -h | --help) sed -n '2,16p' "$0"; exit 0 ;;
  *) echo "check-ceilings: unknown argument '$1' (see --help)" >&2; exit 2 ;;
esac

# The compilers and the emulator the counts depend on, recorded in the table.
tool_versions() {
  local v=()
  v+=("$(g++ -dumpfullversion)" "$(aarch64-linux-gnu-g++ -dumpfullversion)")
  v+=("$(arm-linux-gnueabihf-g++ -dumpfullversion)" "$(clang++-19 -dumpversion)")
  v+=("$(qemu-aarch64 --version | sed -n '1s/.*version \([^ ]*\).*/\1/p')")
  echo "g++ ${v[0]}, aarch64 g++ ${v[1]}, armhf g++ ${v[2]}, clang++-19 ${v[3]}, qemu ${v[4]}"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$SECONDS
for compiler in gcc clang; do
  flag=()
  [[ $compiler == gcc ]] || flag=(--clang)
  echo "== counting with $compiler" >&2
  "$root/tools/arm-cost.sh" "${flag[@]}" --picture colour --no-anchors --tsv "$work/$compiler.tsv" \
    >"$work/$compiler.log" 2>&1 || { cat "$work/$compiler.log"; echo "check-ceilings: counting with $compiler failed" >&2; exit 1; }
  grep -q 'sketch path counted on x86-64: portable' "$work/$compiler.log" ||
    { echo "check-ceilings: x86-64 did not count the sketch's baseline path" >&2; exit 1; }
  # The AVX2 column must count AVX2 code: an emulated processor without it would count SSE2.
  grep -q 'sketch path counted on x86-64 AVX2: avx2' "$work/$compiler.log" ||
    { echo "check-ceilings: x86-64 under -cpu max,-erms did not count the sketch's AVX2 path" >&2; exit 1; }
done
cat "$work/gcc.tsv" "$work/clang.tsv" >"$work/counts.tsv"

if [[ $update -eq 1 ]]; then
  {
    echo "# Ceilings of the instruction-count gate (tools/icount/check-ceilings.sh): guest instructions"
    echo "# per pixel of each native method through its JNI entry point under qemu-user, less the fake"
    echo "# VM's copies (tools/arm-cost.sh). Rewritten by tools/icount/check-ceilings.sh --update."
    echo "# made with: $(tool_versions)"
    echo "# method	picture	abi	compiler	count"
    cat "$work/counts.tsv"
  } >"$table"
  echo "check-ceilings: wrote $(wc -l <"$work/counts.tsv") ceilings to ${table#"$root"/} in $((SECONDS - start)) s"
  exit 0
fi

[[ -f $table ]] || { echo "check-ceilings: no $table (make it with --update)" >&2; exit 1; }
# One line per method: count / ceiling for each ABI and compiler; the failures after the table.
if ! awk -F'\t' -v tol="$tolerance" -f "$root/tools/icount/compare-ceilings.awk" "$table" "$work/counts.tsv"; then
  made=$(sed -n 's/^# made with: //p' "$table")
  [[ $made == "$(tool_versions)" ]] ||
    echo "check-ceilings: the ceilings were made with: $made; counted here with: $(tool_versions)" >&2
  echo "check-ceilings: FAILED (count / ceiling above; tolerance $tolerance %)" >&2
  exit 1
fi
echo "check-ceilings: every count within $tolerance % of its ceiling ($((SECONDS - start)) s)"
