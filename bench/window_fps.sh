#!/bin/sh
# Frames per second of the live windows at about 100k facets (or
# STLVIEW_FPS_FACETS), counted by the drift: each frame moves the model exactly
# 1 unit, 2 pixels at zoom 1, so the distance between a Left and a Space press
# is the number of frames between. The presses are STLVIEW_FPS_SECONDS apart
# (0.3 by default; give slow frames a few seconds, but no more than about 140
# frames: the model then reaches the edge). Unpaced (STLVIEW_VSYNC=0): the
# rate the frames can be made at. STLVIEW_THREADS is passed on to both programs.
# usage: STLVIEW_BUILD=build/linux [STLVIEW_WINDOWS_BUILD=build/windows] \
#        STLVIEW_SOURCE=. sh bench/window_fps.sh
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
need_x
export STLVIEW_VSYNC=0
model sphere "${STLVIEW_FPS_FACETS:-100000}" 5 "$tmp/sphere.stl"

measure() { # name command...
  name=$1; shift
  start "$@" "$tmp/sphere.stl"
  for _ in $(seq 100); do
    shot "$win" "$tmp/a.png"; [ "$(centroid "$tmp/a.png")" != none ] && break; sleep 0.2
  done
  wait_still "$win" "$tmp/a.png" 20
  focus "$win"
  t0=$(date +%s.%N); xdotool key Left; sleep "${STLVIEW_FPS_SECONDS:-0.3}"; xdotool key space; t1=$(date +%s.%N)
  wait_still "$win" "$tmp/b.png" 10
  echo "$name: $(centroid "$tmp/a.png") -> $(centroid "$tmp/b.png") in $t0 .. $t1" | awk '
    {split($0, p, /[:>]/); n = split($0, w, " "); dx = w[2] - w[5]; t = w[n] - w[n - 2];
     printf "%s %d frames in %.2f s: %.0f frames per second", w[1], dx / 2, t, dx / 2 / t
     # From the centre, 150 frames of 2 px reach the left edge, and the count stops there.
     if (dx / 2 >= 140) printf " (capped at the frame edge: shorten STLVIEW_FPS_SECONDS)"
     printf "\n"}'
  xdotool key Escape
  wait_exit "$pid" 20
}
measure linux "$build/viewer/stlview"
if [ -n "${STLVIEW_WINDOWS_BUILD:-}" ]; then
  "$STLVIEW_WINDOWS_BUILD/wine-run.sh" cmd /c exit >/dev/null 2>&1 </dev/null
  measure wine "$STLVIEW_WINDOWS_BUILD/wine-run.sh" "$STLVIEW_WINDOWS_BUILD/viewer/stlview.exe"
fi
