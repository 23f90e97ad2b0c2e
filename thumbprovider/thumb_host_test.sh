#!/bin/sh
# thumb_host_test.sh WINE_RUN THUMB_HOST DLL MAKE_STL: the provider loaded
# from its DLL gives a bitmap of the size the crop makes for a model, and
# its failure codes for a file with nothing to draw and one with a count no
# memory holds. (tests/e2e/test_thumbprovider.sh compares the pixels.)
set -u
run=$1 host=$2 dll=$3 make_stl=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
"$run" "$make_stl" cube 12 "$dir/cube.stl" >/dev/null || exit 1
head -c 84 /dev/zero >"$dir/empty.stl"
{ head -c 80 /dev/zero; printf '\377\377\377\377'; } >"$dir/negative.stl"

# CASE MODEL SIZE EXIT HR
expect() {
  "$run" "$host" --dll "$dll" "$dir/$2" "$3" "$dir/$1.bgra" >"$dir/out"
  code=$?
  got=$(tr -d '\r' <"$dir/out")
  if [ "$code" != "$4" ] || [ "$got" != "hr=$5" ]; then
    echo "FAIL $1: exit $code, $got (want $4, hr=$5)"
    fail=1
  fi
}
expect cube cube.stl 32 0 0x00000000
expect empty empty.stl 32 3 0x80004005
expect negative negative.stl 32 3 0x8007000E

# The cube's bitmap: width and height within 32, one side 32, 4 bytes a pixel.
set -- $(od -An -t d4 -N 8 "$dir/cube.bgra")
bytes=$(wc -c <"$dir/cube.bgra")
if [ "$1" -gt 32 ] || [ "$2" -gt 32 ] || { [ "$1" != 32 ] && [ "$2" != 32 ]; } || [ "$bytes" != $((8 + $1 * $2 * 4)) ]; then
  echo "FAIL cube bitmap: $1 x $2, $bytes bytes"
  fail=1
fi
exit $fail
