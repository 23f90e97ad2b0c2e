#!/bin/sh
# What the workers cost and how they stand other programs: the sample torus
# (4,800 facets, spinning) for 20,000 stlsnap frames on one thread and on
# all, wall and CPU seconds, and the spinning 1M-facet frame of bench_frame
# on all threads and on one; each on a quiet machine and then with two other
# processes each spinning on a core. Medians of several runs, the one-thread
# and all-thread runs in turn, so that a drift in the machine's speed falls
# on both.
# usage: STLVIEW_BUILD=build/bench STLVIEW_SOURCE=. sh bench/busy_machine.sh
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
bench_frame=$build/bench/bench_frame
need "$stlsnap" "$make_stl" "$bench_frame"
runs=${STLVIEW_BENCH_RUNS:-5}
frames=${STLVIEW_BENCH_FRAMES:-20000}
all=$(nproc)
model torus 4800 70 "$tmp/torus.stl"


# threads: one line "wall cpu" for 20,000 spinning frames of the torus, the
# CPU time the kernel's user and system time of the finished process.
torus_run() {
  /usr/bin/time -f '%e %U %S' -o "$tmp/time" "$stlsnap" --frames "$frames" --keys 1:x --threads "$1" \
    "$tmp/torus.stl" "$tmp/out.ppm" >/dev/null 2>&1
  awk '{print $1, $2 + $3}' "$tmp/time"
}

# threads: the 1M frame's milliseconds, as bench_frame measures them.
frame_run() {
  "$bench_frame" --benchmark_filter="BM_Frame/facets:1000000/threads:$1/" --benchmark_min_time=2 2>/dev/null |
    awk '/^BM_Frame/ {print $2}'
}

measure() { # label
  : >"$tmp/t1"
  : >"$tmp/t0"
  : >"$tmp/f1"
  : >"$tmp/f0"
  for _ in $(seq "$runs"); do
    torus_run 1 >>"$tmp/t1"
    torus_run "$all" >>"$tmp/t0"
  done
  for _ in $(seq "$runs"); do
    frame_run 1 >>"$tmp/f1"
    frame_run 0 >>"$tmp/f0"
  done
  for t in 1 0; do
    wall=$(awk '{print $1}' "$tmp/t$t" | median)
    cpu=$(awk '{print $2}' "$tmp/t$t" | median)
    printf '%s: torus %s frames on %s: wall %.2f s, CPU %.2f s\n' "$1" "$frames" \
      "$([ $t = 1 ] && echo "one thread" || echo "$all threads")" "$wall" "$cpu"
  done
  printf '%s: torus CPU all/one %.2f, wall all/one %.2f\n' "$1" \
    "$(awk '{print $2}' "$tmp/t0" | median | awk -v one="$(awk '{print $2}' "$tmp/t1" | median)" '{print $1 / one}')" \
    "$(awk '{print $1}' "$tmp/t0" | median | awk -v one="$(awk '{print $1}' "$tmp/t1" | median)" '{print $1 / one}')"
  printf '%s: 1M frame, one thread %.2f ms, all threads %.2f ms\n' "$1" "$(median <"$tmp/f1")" "$(median <"$tmp/f0")"
  median <"$tmp/f0" >"$tmp/frame_$2"
}

measure quiet quiet
for _ in 1 2; do
  sh -c 'while :; do :; done' &
  running="$running $!"
done
measure "two cores busy" busy
printf '1M frame on all threads, busy/quiet: %.2f\n' "$(awk -v q="$(cat "$tmp/frame_quiet")" '{print $1 / q}' "$tmp/frame_busy")"
exit $status
