#!/bin/sh
# The 32-bit Windows program under Wine on the largest models its address
# space holds: a generated torus of 38M facets (a 1.9 GB file) and of 25M,
# each opened in the window and timed
#   window       from the start to the window's appearance: the load and
#                the frames' reservation
#   first frame  from the start to the first screenshot that is not black
#   Escape       from an Escape key sent right after it to the process's end
# STLVIEW_BENCH_RUNS (1) runs of each, every run's figures and their median,
# and the same less a 1,000-facet torus's (Wine's own part, see below); the
# goal is 3 s at most for each at 38M. The screen gets a window manager, as a
# desktop has (openbox, when installed; STLVIEW_BENCH_NO_WM=1 runs without).
# A model the program refuses (its allocation message, no window) is a
# failure. Each file is made under /tmp and deleted before the next. STLVIEW_WINE_SIZES="38000000 ..." measures
# other sizes; STLVIEW_THREADS is passed on.
# usage: STLVIEW_BUILD=build/bench STLVIEW_WINDOWS_BUILD=build/windows \
#        STLVIEW_SOURCE=. sh bench/wine_huge.sh
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
wine_program viewer/stlview.exe
need "$make_stl" "$xshot"
runs=${STLVIEW_BENCH_RUNS:-1}
sizes=${STLVIEW_WINE_SIZES:-38000000 25000000}
need_x
if [ -z "${STLVIEW_BENCH_NO_WM:-}" ] && command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  running="$running $!"
  sleep 1
fi
# The prefix is made, and its persistent server started, with DISPLAY set.
"$run" cmd /c exit >/dev/null 2>&1 </dev/null

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.2f\n", b - a}'; }

# Whether the window shows anything but black: its pixels read raw and
# compared with zeros, cheap enough to poll while the program's workers hold
# every core (an ImageMagick pass then took a second).
head -c $((600 * 450 * 3)) /dev/zero >"$tmp/black"
lit() {
  "$xshot" "$win" 2>/dev/null | tail -c $((600 * 450 * 3)) >"$tmp/pixels"
  [ -s "$tmp/pixels" ] && ! cmp -s "$tmp/pixels" "$tmp/black"
}

# One run: the model's first frame and its Escape, in seconds, into
# $tmp/first and $tmp/escape.
measure() { # facets
  t0=$(now)
  "$run" "$exe" "$tmp/torus.stl" >"$tmp/run.out" 2>"$tmp/run.err" &
  pid=$!
  running="$running $pid"
  # Up to 300 s: a load of 2 GB under Wine takes a while.
  win=$(find_window "$pid" 3000) || {
    fail "$1 facets: a window opens (the program said: $(tr -d '\r' <"$tmp/run.out"))"
    wait_exit "$pid" 5
    return 1
  }
  window=$(since "$t0")
  shown=""
  for _ in $(seq 6000); do
    lit && { shown=1; break; }
    sleep 0.02
  done
  first=$(since "$t0")
  [ -n "$shown" ] || fail "$1 facets: the model is shown"
  t1=$(now)
  keys Escape
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  escape=$(since "$t1")
  wait_exit "$pid" 1
  check "$1 facets: Escape ends the program with code 0 (code $rc)" test "$rc" = 0
  echo "  $1 facets: window $window s, first frame $first s, Escape to the end $escape s"
  echo "$window" >>"$tmp/window"
  echo "$first" >>"$tmp/first"
  echo "$escape" >>"$tmp/escape"
}

# Medians of one size's runs into $tmp/medians: "window first escape".
medians() { # size
  : >"$tmp/window"
  : >"$tmp/first"
  : >"$tmp/escape"
  model torus "$1" 80 "$tmp/torus.stl"
  for _ in $(seq "$runs"); do measure "$1"; done
  rm -f "$tmp/torus.stl"
  [ -s "$tmp/first" ] || return 1
  echo "$(median <"$tmp/window") $(median <"$tmp/first") $(median <"$tmp/escape")" >"$tmp/medians"
}

# Wine's own part, the same for any model: the first picture takes a while to
# reach the X window, and without a window manager DestroyWindow waits 2 s
# for one to withdraw the window. A 1,000-facet torus measures it.
echo "== 1000 facets (Wine's own part)"
medians 1000 || { echo "FAIL: the small model"; exit 1; }
base=$(cat "$tmp/medians")
echo "1000 facets: window, first frame, Escape $base s (medians)"
# (lib.sh's wait_exit counts in n.)
for size in $sizes; do
  echo "== $size facets"
  medians "$size" || continue
  awk -v n="$size" -v m="$(cat "$tmp/medians")" -v b="$base" 'BEGIN {
    split(m, v); split(b, z)
    printf "%d facets: window %.2f s, first frame %.2f s, Escape %.2f s (medians); ", n, v[1], v[2], v[3]
    printf "beyond the small model: first frame %.2f s, Escape %.2f s", v[2] - z[2], v[3] - z[3]
    if (n >= 38000000) printf "; goal 3 s each: %s", v[2] - z[2] <= 3 && v[3] - z[3] <= 3 ? "met" : "missed"
    print ""
  }'
done
WINEPREFIX="$wbuild/wineprefix" wineserver -k 2>/dev/null
exit $status
