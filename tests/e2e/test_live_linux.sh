#!/bin/sh
# The Linux program following its file in a real X window: rewritten in
# place, renamed over, deleted and written again, a truncated version kept,
# and a drop; each picture equals stlsnap's replay with reload: and drop:.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
. "$STLVIEW_SOURCE/tests/e2e/live.sh"
stlview=$build/viewer/stlview
need "$stlview" "$stlsnap" "$make_stl" "$xdrop" "$xpresents"
need_x

echo "== the watched file and drops"
live_checks "$stlview"

echo "== --no-watch"
cp "$tmp/live/first.stl" "$tmp/live/still.stl"
start "$stlview" --no-watch "$tmp/live/still.stl"
snap --frames 3 "$tmp/live/first.stl" "$tmp/rest.png"
wait_picture "$win" "$tmp/rest.png" 20 "--no-watch: the opening picture"
cp "$tmp/sphere.stl" "$tmp/live/still.stl"
n=$(presents 1)
check "--no-watch: a new version is not shown ($n presents in 1 s)" test "$n" = 0
keys F5
snap --frames 4 --keys "2:reload:$tmp/sphere.stl" "$tmp/live/first.stl" "$tmp/want.png"
wait_picture "$win" "$tmp/want.png" 10 "--no-watch: F5 reads it"
keys Escape
wait_exit "$pid" 20

exit $status
