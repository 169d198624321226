#!/usr/bin/env bash
# Checks that a built libBmpJniUtil.so defines exactly its dynamic interface: the twelve native
# methods, the seven channel functions and the four window statistics, all unmangled, and no
# other symbol (a leaked C++ or runtime symbol would be bound by other libraries of the app).
#
#   tools/check-exports.sh path/to/libBmpJniUtil.so
#
# NM may name another nm (a cross binutils' one); GNU nm reads the ELF of every ABI anyway.
set -euo pipefail

lib=${1:?usage: check-exports.sh path/to/libBmpJniUtil.so}
nm_tool=${NM:-nm}
[[ -f $lib ]] || { echo "check-exports: $lib: no such file" >&2; exit 1; }

methods=(convertGray convertStrokeByArr convertRelief convertSingle convertSketch convertInk
         convertNegative wordEnhance ImageEnhance doDither convertArgbToGrayscale
         createRawMonochromeData)
expected=()
for m in "${methods[@]}"; do expected+=("Java_cn_tarnwick_kesta_util_BitmapJniUtil_$m"); done
expected+=(min max alpha red green blue ARGB
           GetAvgOfWordEnhance GetVarianceOfWordEnhance GetAvgOfImageEnhance
           GetVarianceOfImageEnhance)

# Symbol names only: the last field of "address type name", version suffixes dropped.
actual=$("$nm_tool" -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | LC_ALL=C sort -u)
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort -u)

status=0
missing=$(LC_ALL=C comm -23 <(echo "$want") <(echo "$actual"))
extra=$(LC_ALL=C comm -13 <(echo "$want") <(echo "$actual"))
if [[ -n $missing ]]; then
  echo "check-exports: $lib lacks:" >&2; sed 's/^/  /' <<<"$missing" >&2; status=1
fi
if [[ -n $extra ]]; then
  echo "check-exports: $lib also exports:" >&2; sed 's/^/  /' <<<"$extra" >&2; status=1
fi
# Every wanted symbol must be a function in the text section.
while read -r type name; do
  case $type in
    T) ;;
    *) echo "check-exports: $name has symbol type $type, not a function (T)" >&2; status=1 ;;
  esac
done < <("$nm_tool" -D --defined-only "$lib" | awk 'NF>=3 {print $2, $3}' | sed 's/@.*//')
if [[ $status -eq 0 ]]; then
  echo "check-exports: $lib exports exactly the ${#expected[@]} names"
fi
exit $status
