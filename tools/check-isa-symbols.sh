#!/usr/bin/env bash
# Checks that the objects compiled for one instruction set (files named *_<isa>.cpp, built with
# flags of their own such as -mavx2) define no weak function and no global symbol but their
# rows, whose names carry the file's instruction set (GrayWordsRow_AVX2, kAvx512Kernel). An
# inline function of external linkage compiled there is a weak definition the linker may keep
# for every caller, so code built for AVX2 would run on a processor without it; a plain global
# helper is one name away from the same fault. Weak data is allowed where it is constant (an
# inline constexpr table, emitted where the sanitizers take its address: the same bytes in
# every object), not where a guard shows that code of this file initializes it at run time.
#
#   NM=nm CXX=c++ tools/check-isa-symbols.sh OBJECT...
#
# Before trusting a clean result it checks itself on canaries compiled with CXX (and
# CANARY_FLAGS): a file with only a row must pass, one that also defines an inline helper or a
# global helper must fail, so a changed nm output cannot make the check pass vacuously.
set -euo pipefail
nm_tool=${NM:-nm}
cxx=${CXX:-c++}
read -ra canary_flags <<<"${CANARY_FLAGS:-}"

die() { echo "check-isa-symbols: $*" >&2; exit 1; }

# The instruction set of an object, from its source's name: gray_rows_avx2.cpp.o -> avx2.
isa_of() {
  local base=${1##*/}
  base=${base%%.*}
  [[ $base == *_* ]] || return 1
  echo "${base##*_}"
}

# Prints one line per symbol of OBJECT that breaks the rule; nothing when it holds.
offenders() {
  local object=$1 isa
  isa=$(isa_of "$object") || { echo "$object: no _<isa> in the file name"; return; }
  local out
  out=$("$nm_tool" --defined-only "$object") || { echo "$object: $nm_tool cannot read it"; return; }
  # type letter and mangled name; the demangled name in a second pass.
  awk 'NF >= 3 { print $2, $3 } NF == 2 { print $1, $2 }' <<<"$out" | while read -r type name; do
    case $type in
      [a-z]) [[ $type == [uvw] ]] || continue ;;  # local; u, v and w are global or weak
      U) continue ;;
    esac
    local plain
    plain=$(c++filt <<<"$name")
    case $type in
      [Vuv])
        [[ $name != _ZGV* ]] || echo "$object: weak data initialized at run time: $plain"
        continue ;;
      [Ww]) echo "$object: weak $plain"; continue ;;
    esac
    # The row's own name: before its parameters, after its namespaces.
    local short=${plain%%(*}
    short=${short##*::}
    if [[ $short == *"<"* || ${short,,} != *"${isa,,}"* ]]; then
      echo "$object: global $plain (not a ${isa} row)"
    fi
  done
}

canaries() {
  command -v "$cxx" >/dev/null || die "no compiler $cxx for the canaries"
  local dir
  dir=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$dir'" RETURN
  printf 'namespace k { int Row_AVX2(int x) { return x * 3; } }\n' >"$dir/good_avx2.cpp"
  printf '%s\n' 'namespace k { inline __attribute__((noinline)) int twice(int x) { return 2 * x; }' \
    'int Row_AVX2(int x) { return twice(x) + 1; } }' >"$dir/inline_avx2.cpp"
  printf '%s\n' 'namespace k { int helper(int x) { return x + 7; }' \
    'int Row_AVX2(int x) { return helper(x); } }' >"$dir/helper_avx2.cpp"
  printf '%s\n' 'namespace k { int Row_AVX2(int x) { return x; } }' >"$dir/wrongisa_neon.cpp"
  printf '%s\n' 'namespace k { struct T { int v[4]; }; inline constexpr T kTable = T{{1, 2, 3, 4}};' \
    'const int* Row_AVX2(int i) { return &kTable.v[i]; } }' >"$dir/table_avx2.cpp"
  printf '%s\n' 'namespace k { int f(int); inline const int kDynamic = f(3);' \
    'const int* Row_AVX2() { return &kDynamic; } }' >"$dir/dynamic_avx2.cpp"
  local f
  for f in good inline helper wrongisa table dynamic; do
    local src
    src=$(ls "$dir"/"$f"_*.cpp)
    "$cxx" "${canary_flags[@]}" -std=c++17 -O2 -fPIC -fno-exceptions -c "$src" -o "$src.o" ||
      die "cannot compile the canary $src"
  done
  for f in good_avx2 table_avx2; do
    [[ -z $(offenders "$dir/$f.cpp.o") ]] || die "the canary $f.cpp is refused: $(offenders "$dir/$f.cpp.o")"
  done
  for f in inline_avx2 helper_avx2 wrongisa_neon dynamic_avx2; do
    [[ -n $(offenders "$dir/$f.cpp.o") ]] || die "the check does not see the stray symbol of the canary $f.cpp"
  done
}

[[ $# -gt 0 ]] || die "no objects given (the build lists its per-ISA objects)"
canaries
bad=0
for object in "$@"; do
  [[ -f $object ]] || die "no object $object"
  found=$(offenders "$object")
  if [[ -n $found ]]; then echo "$found" >&2; bad=1; fi
done
[[ $bad -eq 0 ]] || die "per-ISA objects define symbols other than their rows (above)"
echo "check-isa-symbols: $# objects define only their rows"
