#!/bin/sh
# CPU and presents per second of the live windows: the sample torus (4,800
# facets) and a 100k sphere (STLVIEW_CPU_FACETS), each first at rest (its
# file watched, as by default), then spinning about X. CPU is
# the process's user and system time (/proc/PID/stat fields 14 and 15; a
# Windows program under Wine is a Linux process of its own) over
# STLVIEW_CPU_SECONDS (5), in cores; presents are the window's X damage
# reports over the same time. STLVIEW_THREADS and STLVIEW_VSYNC are passed on;
# STLVIEW_CPU_LINUX_ONLY=1 or STLVIEW_CPU_WINE_ONLY=1 measures one program.
# usage: STLVIEW_BUILD=build/linux [STLVIEW_WINDOWS_BUILD=build/windows] \
#        STLVIEW_SOURCE=. sh bench/window_cpu.sh
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
xpresents=$build/tests/xpresents
need "$xpresents"
need_x
seconds=${STLVIEW_CPU_SECONDS:-5}
"$make_stl" torus 4800 "$tmp/torus.stl" 70 >/dev/null
"$make_stl" sphere "${STLVIEW_CPU_FACETS:-100000}" "$tmp/sphere.stl" 40 >/dev/null

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# The Linux process that runs the window: the program itself, or under Wine
# the one whose command line names the .exe.
process_of() { # started pid, program path -> pid
  case "$2" in
    *.exe)
      for p in $(ps -eo pid=); do
        tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline" | grep -q "$(basename "$2")" &&
          [ "$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null)" != Z ] && { echo "$p"; return; }
      done ;;
    *) echo "$1" ;;
  esac
}

# Cores and presents per second over the measurement.
sample() { # pid window label
  "$xpresents" "$2" "$seconds" >"$tmp/presents" &
  counter=$!
  a=$(ticks "$1")
  wait "$counter"
  b=$(ticks "$1")
  awk -v a="$a" -v b="$b" -v s="$seconds" -v n="$(cat "$tmp/presents")" -v l="$3" \
    'BEGIN {printf "  %-28s %.3f cores, %.1f presents a second\n", l, (b - a) / 100 / s, n / s}'
}

measure() { # name program [runner...]
  name=$1; program=$2; shift 2
  for m in torus sphere; do
    start "$@" "$program" "$tmp/$m.stl"
    proc=$(process_of "$pid" "$program")
    wait_still "$win" "$tmp/rest.png" 30 || echo "  (the $m did not come to rest)"
    sleep 1
    echo "$name, $m:"
    sample "$proc" "$win" "still, its file watched"
    keys x
    sleep 1
    sample "$proc" "$win" "spinning about X"
    keys Escape
    wait_exit "$pid" 20
  done
}

[ -n "${STLVIEW_CPU_WINE_ONLY:-}" ] || measure linux "$build/viewer/stlview"
if [ -n "${STLVIEW_WINDOWS_BUILD:-}" ] && [ -z "${STLVIEW_CPU_LINUX_ONLY:-}" ]; then
  "$STLVIEW_WINDOWS_BUILD/wine-run.sh" cmd /c exit >/dev/null 2>&1 </dev/null
  measure wine "$STLVIEW_WINDOWS_BUILD/viewer/stlview.exe" "$STLVIEW_WINDOWS_BUILD/wine-run.sh"
fi
