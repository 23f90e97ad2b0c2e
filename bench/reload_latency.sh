#!/bin/sh
# Time from the end of a write of the watched file to the new picture in the
# live windows: 20 writes in place (cp over the file), alternating a torus
# and a sphere, each timed from cp's end to the first screenshot that
# differs from the picture before it; prints the median and the worst.
# usage: STLVIEW_BUILD=build/linux [STLVIEW_WINDOWS_BUILD=build/windows] \
#        STLVIEW_SOURCE=. sh bench/reload_latency.sh
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
need "$make_stl"
need_x
writes=${STLVIEW_LATENCY_WRITES:-20}
model torus 4800 70 "$tmp/a.stl" >/dev/null
model sphere 20000 60 "$tmp/b.stl" >/dev/null

now_ms() { echo $(($(date +%s%N) / 1000000)); }

measure() { # name program [runner...]
  name=$1; program=$2; shift 2
  cp "$tmp/a.stl" "$tmp/m.stl"
  start "$@" "$program" "$tmp/m.stl"
  wait_still "$win" "$tmp/rest.png" 30 || echo "  (the model did not come to rest)"
  "$xshot" "$win" >"$tmp/before.ppm"
  : >"$tmp/times"
  for i in $(seq "$writes"); do
    if [ $((i % 2)) = 1 ]; then src=$tmp/b.stl; else src=$tmp/a.stl; fi
    cp "$src" "$tmp/m.stl"
    t0=$(now_ms)
    while :; do
      "$xshot" "$win" >"$tmp/now.ppm" 2>/dev/null
      cmp -s "$tmp/now.ppm" "$tmp/before.ppm" || break
      [ $(($(now_ms) - t0)) -gt 10000 ] && { echo "  write $i: no new picture in 10 s"; break; }
    done
    echo $(($(now_ms) - t0)) >>"$tmp/times"
    wait_still "$win" "$tmp/still.png" 10
    "$xshot" "$win" >"$tmp/before.ppm"
  done
  sort -n "$tmp/times" | awk -v n="$name" '{t[NR] = $1} END {
    printf "%s: write to picture over %d writes: median %d ms, worst %d ms\n", n, NR, t[int((NR + 1) / 2)], t[NR]}'
  keys Escape
  wait_exit "$pid" 20
}

measure linux "$build/viewer/stlview"
if [ -n "${STLVIEW_WINDOWS_BUILD:-}" ]; then
  "$STLVIEW_WINDOWS_BUILD/wine-run.sh" cmd /c exit >/dev/null 2>&1 </dev/null
  measure wine "$STLVIEW_WINDOWS_BUILD/viewer/stlview.exe" "$STLVIEW_WINDOWS_BUILD/wine-run.sh"
fi
exit $status
