#!/usr/bin/env bash
# Checks that a built libBmpJniUtil.so defines exactly its dynamic interface, the names of the
# version script jni/exports.map (the twelve native methods, the seven channel functions and the
# four window statistics), all unmangled, and no other symbol (a leaked C++ or runtime symbol
# would be bound by other libraries of the app). The map's native methods must also be exactly
# those declared in jni/bitmap_jni.h.
#
#   tools/check-exports.sh path/to/libBmpJniUtil.so
#
# NM may name another nm (a cross binutils' one); GNU nm reads the ELF of every ABI anyway.
set -euo pipefail

lib=${1:?usage: check-exports.sh path/to/libBmpJniUtil.so}
nm_tool=${NM:-nm}
[[ -f $lib ]] || { echo "check-exports: $lib: no such file" >&2; exit 1; }

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
map=$root/jni/exports.map
header=$root/jni/bitmap_jni.h

# The names of the map's global: block, one per line: one-line comments, blanks and ';' dropped.
mapNames() {
  sed -e 's|/\*.*\*/||g' "$map" |
    awk '/global:/ {on = 1; next} /local:/ {on = 0} on' | tr -d ' \t;' | grep -v '^$'
}
mapfile -t expected < <(mapNames)
# Anything but plain C names means this reading of the map broke, not that the library is right.
for name in "${expected[@]}"; do
  [[ $name =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] ||
    { echo "check-exports: cannot read '$name' in $map as a name" >&2; exit 1; }
done

methodPattern='Java_cn_tarnwick_kesta_util_BitmapJniUtil_[A-Za-z0-9_]*'
declared=$(grep -o "$methodPattern" "$header" | LC_ALL=C sort -u)
mapped=$(printf '%s\n' "${expected[@]}" | grep -o "^$methodPattern\$" | LC_ALL=C sort -u || true)
if [[ $declared != "$mapped" ]]; then
  echo "check-exports: native methods of $header and $map differ:" >&2
  diff <(echo "$declared") <(echo "$mapped") | sed 's/^/  /' >&2
  exit 1
fi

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
