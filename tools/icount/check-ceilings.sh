#!/usr/bin/env bash
# The instruction-count gate: counts every native method under qemu-user (tools/arm-cost.sh,
# colour photo, 576 x 382) on x86-64 (SSE2 baseline, -cpu qemu64), arm64 and armv7, with GCC
# and with clang-19, and compares each count with its ceiling in tools/icount/ceilings.txt.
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
done
cat "$work/gcc.tsv" "$work/clang.tsv" >"$work/counts.tsv"

if [[ $update -eq 1 ]]; then
  {
    echo "# Ceilings of the instruction-count gate (tools/icount/check-ceilings.sh): guest instructions"
    echo "# per pixel of each native method through its JNI entry point under qemu-user, less the fake"
    echo "# VM's copies (tools/arm-cost.sh). Rewritten by tools/icount/check-ceilings.sh --update."
    echo "# method	picture	abi	compiler	count"
    cat "$work/counts.tsv"
  } >"$table"
  echo "check-ceilings: wrote $(wc -l <"$work/counts.tsv") ceilings to ${table#"$root"/} in $((SECONDS - start)) s"
  exit 0
fi

[[ -f $table ]] || { echo "check-ceilings: no $table (make it with --update)" >&2; exit 1; }
# One line per method: count / ceiling for each ABI and compiler; the failures after the table.
awk -F'\t' -v tol="$tolerance" '
  FNR == NR { if ($0 !~ /^#/ && NF == 5) ceiling[$1 FS $2 FS $3 FS $4] = $5; next }
  {
    key = $1 FS $2 FS $3 FS $4
    if (!($1 in seen)) { seen[$1] = 1; order[++methods] = $1 }
    col = $3 " " $4
    if (!(col in colseen)) { colseen[col] = 1; cols[++ncols] = col }
    cell[$1, col] = $5
    if (!(key in ceiling)) { bad[++nbad] = $1 " on " $3 " with " $4 ": " $5 " has no ceiling"; cell[$1, col] = $5 " (new)"; next }
    c = ceiling[key]
    counted[key] = 1
    r = c > 0 ? $5 / c : ($5 > 0 ? 99 : 1)
    cell[$1, col] = sprintf("%s / %s", $5, c)
    if (r > 1 + tol / 100) bad[++nbad] = sprintf("%s on %s with %s: %s, %.1f %% over its ceiling %s", $1, $3, $4, $5, 100 * (r - 1), c)
    else if (r < 1 - tol / 100) bad[++nbad] = sprintf("%s on %s with %s: %s, %.1f %% under its ceiling %s: lower the table with --update", $1, $3, $4, $5, 100 * (1 - r), c)
  }
  END {
    for (k in ceiling) if (!(k in counted)) { split(k, f, FS); bad[++nbad] = f[1] " on " f[3] " with " f[4] ": a ceiling but no count" }
    line = "| method |"; rule = "|---|"
    for (i = 1; i <= ncols; ++i) { line = line " " cols[i] " |"; rule = rule "---|" }
    print line; print rule
    for (m = 1; m <= methods; ++m) {
      line = "| " order[m] " |"
      for (i = 1; i <= ncols; ++i) line = line " " cell[order[m], cols[i]] " |"
      print line
    }
    print ""
    for (i = 1; i <= nbad; ++i) print "check-ceilings: " bad[i] > "/dev/stderr"
    exit nbad > 0
  }' "$table" "$work/counts.tsv" || { echo "check-ceilings: FAILED (count / ceiling above; tolerance $tolerance %)" >&2; exit 1; }
echo "check-ceilings: every count within $tolerance % of its ceiling ($((SECONDS - start)) s)"
