#!/bin/sh
# The shell's thumbnail provider against stlsnap --thumbnail 256, on a
# 1M-facet and a small binary model and a small text one: the median of
# several runs of GetThumbnail(256) as thumb_host times it (Initialize and
# GetThumbnail: the read, the picture and the bitmap), and of whole
# processes: the Linux stlsnap, stlsnap.exe under the same Wine when the
# Windows build has it, and thumb_host. The provider on all hardware threads
# and on one (STLVIEW_THREADS=1).
# usage: STLVIEW_BUILD=build/linux STLVIEW_SOURCE=. STLVIEW_WINDOWS_BUILD=build/windows \
#        STLVIEW_WINDOWS64_BUILD=build/windows64 sh bench/thumbprovider_speed.sh
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
w32=${STLVIEW_WINDOWS_BUILD:?STLVIEW_WINDOWS_BUILD must name the windows build directory}
w64=${STLVIEW_WINDOWS64_BUILD:?STLVIEW_WINDOWS64_BUILD must name the windows64 build directory}
need "$stlsnap" "$make_stl"
runs=${STLVIEW_BENCH_RUNS:-7}
model torus 1000000 70 "$tmp/large.stl"
model torus 2000 70 "$tmp/small.stl"
"$make_stl" --text torus 2000 "$tmp/small_text.stl" 70 || exit 1


seconds() { # command...: the median wall time of $runs runs, in seconds
  for _ in $(seq "$runs"); do
    t0=$(date +%s.%N)
    "$@" </dev/null >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}'
  done | median
}

call_ms() { # run host model: the median GetThumbnail(256) time in ms
  for _ in $(seq "$runs"); do
    "$1" "$2" --dll "$3" --time "$4" 256 "$tmp/out.bgra" </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^ms=//p'
  done | median
}

for size in large small small_text; do
  m=$tmp/$size.stl
  printf '%-10s model: Linux stlsnap --thumbnail 256 %.3f s\n' "$size" "$(seconds "$stlsnap" --thumbnail 256 "$m" "$tmp/o.png")"
  if [ -f "$w32/tools/stlsnap.exe" ]; then
    printf '%-10s model: stlsnap.exe --thumbnail 256 under Wine %.3f s\n' "$size" \
      "$(seconds "$w32/wine-run.sh" "$w32/tools/stlsnap.exe" --thumbnail 256 "$m" "$tmp/o.png")"
  fi
  for bits in 32 64; do
    dir=$w32
    [ "$bits" = 64 ] && dir=$w64
    host=$dir/thumbprovider/thumb_host.exe dll=$dir/thumbprovider/stlthumb$bits.dll
    [ -f "$host" ] || continue
    all=$(call_ms "$dir/wine-run.sh" "$host" "$dll" "$m")
    one=$(STLVIEW_THREADS=1 call_ms "$dir/wine-run.sh" "$host" "$dll" "$m")
    whole=$(seconds "$dir/wine-run.sh" "$host" --dll "$dll" "$m" 256 "$tmp/out.bgra")
    printf '%-10s model: %s-bit GetThumbnail(256) %.1f ms (one thread %.1f ms), thumb_host process %.3f s\n' \
      "$size" "$bits" "$all" "$one" "$whole"
  done
done
exit $status
