#!/bin/sh
# The two builds show the same frames: the native frame trace and the Windows
# one under Wine, line for line. Each line is one frame of a generated model
# under a key script (spins, drifts, culling, zoom to negative values; NaN,
# infinite, huge and near-eye vertices): hashes of the picture, of the facets
# and of max_facing. One model comes from a text STL file that each build
# writes and loads in its working directory. Needs no X screen.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
wbuild=${STLVIEW_WINDOWS_BUILD:?STLVIEW_WINDOWS_BUILD must name the windows build directory}
native=$build/tests/frame_trace
exe=$wbuild/tests/frame_trace.exe
run=$wbuild/wine-run.sh
need "$native" "$run"
[ -f "$exe" ] || { echo "FAIL: $exe is not built"; exit 1; }

cd "$tmp" || exit 1
"$native" >"$tmp/native.txt"
check "the native trace runs" test $? = 0
"$run" "$exe" </dev/null 2>/dev/null | tr -d '\r' >"$tmp/windows.txt"
check "the Windows trace runs" test -s "$tmp/windows.txt"

frames=$(wc -l <"$tmp/native.txt")
check "every case's every frame is traced (700 lines, got $frames)" test "$frames" = 700
pictures=$(cut -d' ' -f3 "$tmp/native.txt" | sort -u | wc -l)
check "the pictures move ($pictures distinct frames)" test "$pictures" -gt 300
for name in letter torus sphere-wild cube-huge cube-small letter-text; do
  grep "^$name " "$tmp/native.txt" >"$tmp/n.$name"
  grep "^$name " "$tmp/windows.txt" >"$tmp/w.$name"
  if cmp -s "$tmp/n.$name" "$tmp/w.$name"; then
    ok "$name: the same $(wc -l <"$tmp/n.$name") frames in both builds"
  else
    fail "$name: first difference: $(diff "$tmp/n.$name" "$tmp/w.$name" | sed -n 2p)"
  fi
done
exit $status
