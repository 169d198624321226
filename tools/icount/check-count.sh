#!/usr/bin/env bash
# Proves that the counter counts what runs: a loop of exactly two instructions per pixel must
# come out at 2 per pixel, and a real method's count must be repeatable and not zero, so the
# table of tools/arm-cost.sh cannot pass by counting nothing or by counting start-up.
#
#   tools/icount/check-count.sh QEMU PLUGIN DRIVER [QEMU-ARGS...]
set -euo pipefail
qemu=$1 plugin=$2 driver=$3
shift 3
qemu_args=("$@")
# One thread: the counter is one plain sum over all threads, and thread start-up is not the method.
export KESTA_THREADS=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "check-count: $*" >&2; exit 1; }

count() {  # NAME ROUNDS CALLS -> instructions of the whole run
  "$qemu" "${qemu_args[@]}" -plugin "$plugin,out=$work/n" "$driver" "$1" colour "$2" "$3" \
    >"$work/stdout" || fail "$driver $1 failed"
  cat "$work/n"
}

units=$("$qemu" "${qemu_args[@]}" "$driver" loop colour 1 1 | awk '/^units/ {print $2}')
[[ -n $units && $units -gt 0 ]] || fail "the driver reports no pixels"

a=$(count loop 3 1)
b=$(count loop 3 3)
# Two calls of the loop: 2 * 2 * units instructions, plus a handful for the calls themselves.
extra=$((b - a - 4 * units))
echo "check-count: loop: $((b - a)) instructions for 2 calls of $units iterations (excess $extra)"
[[ $a -gt 10000 ]] || fail "a whole run counted only $a instructions"
[[ $extra -ge 0 && $extra -le 64 ]] || fail "the loop's count is off by $extra instructions"

# A method: the two-call difference must be the same from the first call on as later, and at
# least a quarter instruction per pixel (reading and writing every word takes more than that).
n1=$(count negative 5 1)
n3=$(count negative 5 3)
n5=$(count negative 5 5)
d1=$((n3 - n1)) d2=$((n5 - n3))
echo "check-count: negative: $d1 and $d2 instructions for two calls"
[[ $((2 * d1)) -gt $units ]] || fail "negative costs $d1 instructions for two calls of $units pixels"
diff=$((d1 > d2 ? d1 - d2 : d2 - d1))
[[ $((diff * 1000)) -le $d1 ]] || fail "two calls cost $d1 once and $d2 later: not repeatable"
echo "check-count: passed"
