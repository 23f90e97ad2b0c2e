#!/bin/sh
# Huge models against 1M facets: a generated torus of 1M, 3M and 10M facets
# spinning about x in stlsnap, each size's
#   frame        the difference of runs of 2 and 2 + K frames (--keys 1:x),
#                over K; K is 10^8 facets' worth of frames, at least 10
#   first        the first picture, --frames 1 as a whole process
#   load         the program's load alone: stlview with no display to open
#                loads, centres, reserves the frames' buffers and ends
# each the best of STLVIEW_BENCH_RUNS (3) runs, the sizes in turn in every
# run so that a drift in the machine's speed falls on all. Then the ratios
# that the goals are stated in: 10M frame / 1M frame at most 11, 3M / 1M at
# most 3.3, 10M first picture / load at most 4. Pictures are written as PPM,
# so that no PNG encoder is timed. STLVIEW_THREADS is passed on (unset: all
# hardware threads); STLVIEW_HUGE_SIZES="1000000 ..." measures other sizes
# (the ratios need 1M, 3M and 10M among them).
# usage: STLVIEW_BUILD=build/bench STLVIEW_SOURCE=. sh bench/huge_models.sh
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
stlview=$build/viewer/stlview
need "$stlsnap" "$make_stl" "$stlview"
runs=${STLVIEW_BENCH_RUNS:-3}
sizes=${STLVIEW_HUGE_SIZES:-1000000 3000000 10000000}

now() { date +%s.%N; }

# Wall seconds of a command, its output discarded.
seconds() {
  t0=$(now)
  "$@" >/dev/null 2>&1
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'
}

frames_of() { # facets -> K
  awk -v n="$1" 'BEGIN {k = int(1e8 / n); print k < 10 ? 10 : k}'
}

snap_frames() { # facets frames
  seconds "$stlsnap" --frames "$2" --keys 1:x "$tmp/torus$1.stl" "$tmp/out.ppm"
}

# No display and no other environment: the program ends when it finds no window to open.
load_alone() { # facets
  seconds timeout 60 env -i PATH=/usr/bin:/bin ${STLVIEW_THREADS:+STLVIEW_THREADS=$STLVIEW_THREADS} \
    "$stlview" "$tmp/torus$1.stl"
}

best() { sort -n "$1" | head -n 1; }

for n in $sizes; do
  model torus "$n" 1 "$tmp/torus$n.stl"
  : >"$tmp/load$n"
  : >"$tmp/first$n"
  : >"$tmp/two$n"
  : >"$tmp/more$n"
done
for _ in $(seq "$runs"); do
  for n in $sizes; do
    load_alone "$n" >>"$tmp/load$n"
    snap_frames "$n" 1 >>"$tmp/first$n"
    snap_frames "$n" 2 >>"$tmp/two$n"
    snap_frames "$n" $((2 + $(frames_of "$n"))) >>"$tmp/more$n"
  done
done

echo "threads: ${STLVIEW_THREADS:-all ($(nproc))}, best of $runs"
printf '%10s %10s %12s %10s %12s\n' facets frame_ms first_s load_s first/load
for n in $sizes; do
  k=$(frames_of "$n")
  awk -v n="$n" -v k="$k" -v two="$(best "$tmp/two$n")" -v more="$(best "$tmp/more$n")" \
    -v first="$(best "$tmp/first$n")" -v load="$(best "$tmp/load$n")" 'BEGIN {
      frame = (more - two) / k * 1000
      printf "%10d %10.1f %12.3f %10.3f %12.2f\n", n, frame, first, load, first / load
      print frame > "/dev/stderr"
    }' 2>"$tmp/frame$n"
done

# A ratio against its goal, when both sizes were measured.
ratio() { # label a b most
  [ -s "$2" ] && [ -s "$3" ] || return 0
  awk -v l="$1" -v a="$(cat "$2")" -v b="$(cat "$3")" -v m="$4" 'BEGIN {
    r = a / b
    printf "%-30s %6.2f  (goal at most %s: %s)\n", l, r, m, r <= m ? "met" : "missed"
  }'
}
best "$tmp/first10000000" >"$tmp/first10M" 2>/dev/null
best "$tmp/load10000000" >"$tmp/load10M" 2>/dev/null
ratio "10M frame / 1M frame" "$tmp/frame10000000" "$tmp/frame1000000" 11
ratio "3M frame / 1M frame" "$tmp/frame3000000" "$tmp/frame1000000" 3.3
ratio "10M first picture / load" "$tmp/first10M" "$tmp/load10M" 4
exit $status
