#!/bin/sh
# thumb_stream_test.sh WINE_RUN TEST DLL MAKE_STL: test_thumb_stream on a
# binary and a text model of the build's own making.
set -u
run=$1 test=$2 dll=$3 make_stl=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$run" "$make_stl" letter 300 "$dir/letter.stl" 60 >/dev/null || exit 1
"$run" "$make_stl" --text torus 400 "$dir/torus.stl" 60 >/dev/null || exit 1
"$run" "$test" "$dll" "$dir/letter.stl" "$dir/torus.stl" </dev/null >"$dir/raw"
code=$?
tr -d '\r' <"$dir/raw" >"$dir/out"
cat "$dir/out"
[ "$code" = 0 ] && ! grep -q '^FAIL' "$dir/out" && grep -q '^ok' "$dir/out"
