#!/bin/sh
# Whole-process time of a 256-pixel thumbnail, stlsnap against f3d (if
# installed; it needs an X screen, so it gets Xvfb's) in the same run: the
# median of several runs for a 1M-facet and a small binary model.
# usage: STLVIEW_BUILD=build/bench STLVIEW_SOURCE=. sh bench/thumbnail_speed.sh
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
need "$stlsnap" "$make_stl"
runs=${STLVIEW_BENCH_RUNS:-9}
model torus 1000000 70 "$tmp/large.stl"
model torus 2000 70 "$tmp/small.stl"


seconds() { # command...: the median wall time of $runs runs, in seconds
  for _ in $(seq "$runs"); do
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}'
  done | median
}

have_f3d=""
if command -v f3d >/dev/null; then
  need_x
  have_f3d=1
fi
for size in large small; do
  ours=$(seconds "$stlsnap" --thumbnail 256 "$tmp/$size.stl" "$tmp/ours.png")
  line=$(printf '%-5s model: stlsnap --thumbnail 256 %.3f s' "$size" "$ours")
  if [ -n "$have_f3d" ]; then
    theirs=$(seconds f3d --output="$tmp/f3d.png" --resolution=256,256 "$tmp/$size.stl")
    line=$(printf '%s, f3d %.3f s, ratio %.2f' "$line" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {print a / b}')")
  fi
  echo "$line"
done
exit $status
