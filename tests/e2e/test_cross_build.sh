#!/bin/sh
# The two builds show the same frames: the native frame trace and the Windows
# one under Wine, line for line. Each line is one frame of a generated model
# under a key script (spins, drifts, culling, zoom to negative values; NaN,
# infinite, huge and near-eye vertices) and a mouse script (drags from one
# step to angles far past a turn, drifts, the wheel; turns by 180 degrees with
# every step on the whole team): hashes of the picture, of the facets
# and of max_facing. One model comes from a text STL file that each build
# writes and loads in its working directory. Both builds on teams of 1, 2, 3,
# 5, 8 and 16 workers must print the one-worker native trace. Needs no X
# screen.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
wine_program tests/frame_trace.exe
native=$build/tests/frame_trace
need "$native"

cd "$tmp" || exit 1
"$native" 1 >"$tmp/native.txt"
check "the native trace runs" test $? = 0

frames=$(grep -vc '^workers ' "$tmp/native.txt")
check "every case's every frame is traced (910 lines, got $frames)" test "$frames" = 910
pictures=$(cut -d' ' -f3 "$tmp/native.txt" | sort -u | wc -l)
check "the pictures move ($pictures distinct frames)" test "$pictures" -gt 300

# One build's trace on a team against the native one-worker trace, case by case.
compare() { # label file
  for name in letter torus sphere-wild cube-huge cube-small letter-text letter-drag torus-pan sphere-wild-drag torus-turn; do
    grep "^$name " "$tmp/native.txt" >"$tmp/n.$name"
    grep "^$name " "$2" >"$tmp/o.$name"
    if cmp -s "$tmp/n.$name" "$tmp/o.$name"; then
      ok "$1, $name: the same $(wc -l <"$tmp/n.$name") frames"
    else
      fail "$1, $name: first difference: $(diff "$tmp/n.$name" "$tmp/o.$name" | sed -n 2p)"
    fi
  done
}

for threads in 1 2 3 5 8 16; do
  [ "$threads" = 1 ] || { "$native" $threads >"$tmp/native.$threads.txt"; compare "native, $threads workers" "$tmp/native.$threads.txt"; }
  [ "$threads" = 1 ] || check "native: $threads workers ran" test "$(head -n 1 "$tmp/native.$threads.txt")" = "workers $threads"
  "$run" "$exe" $threads </dev/null 2>/dev/null | tr -d '\r' >"$tmp/windows.$threads.txt"
  check "the Windows trace on $threads workers runs them" test "$(head -n 1 "$tmp/windows.$threads.txt")" = "workers $threads"
  compare "Windows, $threads workers" "$tmp/windows.$threads.txt"
done
exit $status
