#!/bin/sh
# Whole-process time of a turntable: 60 frames of a 100k-facet torus at 256
# pixels, and the same at the frames' own size; the median of several runs,
# with the GIF's size and the process's peak memory.
# usage: STLVIEW_BUILD=build/bench STLVIEW_SOURCE=. sh bench/turntable_speed.sh
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
need "$stlsnap" "$make_stl"
runs=${STLVIEW_BENCH_RUNS:-9}
model torus 100000 70 "$tmp/torus.stl"


for options in "--thumbnail 256" ""; do
  # shellcheck disable=SC2086 # the options are words
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$tmp/time" "$stlsnap" --turntable 60 $options "$tmp/torus.stl" "$tmp/t.gif" \
      >/dev/null 2>&1 || fail "stlsnap --turntable 60 $options"
    cat "$tmp/time"
  done >"$tmp/runs"
  wall=$(awk '{print $1}' "$tmp/runs" | median)
  peak=$(awk '{print $2}' "$tmp/runs" | median)
  printf 'turntable 60 %-15s %.3f s, %d KB GIF, peak %d MB\n' "${options:-(frame pixels)}" "$wall" \
    "$(($(wc -c <"$tmp/t.gif") / 1024))" "$((peak / 1024))"
done
exit $status
