#!/usr/bin/env bash
# Proves that the gate's comparison (compare-ceilings.awk) fails where it must and only there,
# on small tables, and that the checked-in ceilings.txt is whole: one ceiling for every method
# of methods.txt, ABI and compiler the gate counts (the AVX2 column for the methods with AVX2
# rows only), none twice.
#
#   tools/icount/test-ceilings.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

printf '# a comment\ngray\tcolour\taarch64\tgcc\t4.000\nsketch\tcolour\tarmhf\tclang\t132.677\n' >"$work/ceilings"

# case: counts (two lines), whether the gate passes, a phrase its complaint must hold
check() {
  local name=$1 counts=$2 want=$3 phrase=${4:-}
  printf '%b' "$counts" >"$work/counts"
  local got=pass
  awk -F'\t' -v tol=2 -f "$here/compare-ceilings.awk" "$work/ceilings" "$work/counts" \
    >"$work/out" 2>"$work/err" || got=fail
  if [[ $got != "$want" ]]; then
    echo "test-ceilings: $name: the gate said $got, expected $want"; cat "$work/err"; failures=1
  elif [[ -n $phrase ]] && ! grep -q -- "$phrase" "$work/err"; then
    echo "test-ceilings: $name: no '$phrase' in:"; cat "$work/err"; failures=1
  fi
}
s='sketch\tcolour\tarmhf\tclang\t132.677\n'
check "equal"            "gray\tcolour\taarch64\tgcc\t4.000\n$s" pass
check "1.9 % up"         "gray\tcolour\taarch64\tgcc\t4.076\n$s" pass
check "1.9 % down"       "gray\tcolour\taarch64\tgcc\t3.924\n$s" pass
check "2.1 % up"         "gray\tcolour\taarch64\tgcc\t4.084\n$s" fail "gray on aarch64 with gcc: 4.084, 2.1 % over"
check "2.1 % down"       "gray\tcolour\taarch64\tgcc\t3.916\n$s" fail "under its ceiling 4.000: lower the table"
check "sketch 2.1 % up"  "gray\tcolour\taarch64\tgcc\t4.000\nsketch\tcolour\tarmhf\tclang\t135.5\n" fail "sketch on armhf with clang"
check "no ceiling"       "gray\tcolour\taarch64\tgcc\t4.000\n${s}dots\tcolour\tarmhf\tgcc\t0.5\n" fail "dots on armhf with gcc: 0.5 has no ceiling"
check "other compiler"   "gray\tcolour\taarch64\tclang\t4.000\n$s" fail "gray on aarch64 with gcc: a ceiling but no count"
check "no count"         "$s" fail "a ceiling but no count"
check "nothing counted"  "" fail "a ceiling but no count"

# The checked-in table: every method of methods.txt on the colour photo for each ABI and
# compiler, the AVX2 column for the methods marked avx2, each once.
table=$here/ceilings.txt
if ! awk -F'\t' '
    FNR == NR { if ($0 !~ /^#/ && split($0, w, " ") > 0) { m[++nm] = w[1]; if (w[2] == "avx2") wide[w[1]] = 1 }; next }
    /^#/ { next }
    NF != 5 || $2 != "colour" || $5 !~ /^[0-9]+\.[0-9]+$/ { print "bad line " FNR ": " $0; bad = 1; next }
    { if (seen[$1 FS $3 FS $4]++) { print "twice: " $1 " " $3 " " $4; bad = 1 }; n++ }
    END {
      if (nm == 0) { print "no methods"; bad = 1 }
      split("x86_64 x86_64_avx2 aarch64 armhf", a, " "); split("gcc clang", c, " ")
      for (i = 1; i <= nm; ++i) for (j in a) for (k in c) {
        if (a[j] == "x86_64_avx2" && !(m[i] in wide)) {
          if ((m[i] FS a[j] FS c[k]) in seen) { print "an AVX2 ceiling for " m[i] ", which has no AVX2 rows"; bad = 1 }
          continue
        }
        if (!((m[i] FS a[j] FS c[k]) in seen)) { print "missing: " m[i] " " a[j] " " c[k]; bad = 1 } else want++
      }
      if (n != want) { print n " ceilings, not " want; bad = 1 }
      exit bad ? 1 : 0
    }' "$here/methods.txt" "$table"; then
  echo "test-ceilings: $table is not whole"; failures=1
fi
[[ $failures -eq 0 ]] || exit 1
echo "test-ceilings: passed"
