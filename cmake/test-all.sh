#!/bin/sh
# Builds the five configurations and runs every test: natively, under the
# sanitizers, the threaded frame's tests under ThreadSanitizer, and the
# Windows builds (32-bit, and the 64-bit thumbnail provider) under Wine.
# Window tests share one Xvfb screen, large enough for the 4 x window.
set -u
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The sources' layout first: it takes seconds; a difference fails the run at
# the end but stops no test.
sh cmake/format.sh check
format_status=$?

for preset in linux sanitize tsan windows windows64; do
  cmake --preset $preset >/dev/null || exit 1
  cmake --build --preset $preset -j "$jobs" || exit 1
done

fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 2560x2048x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$fdfile")"
rm -f "$fdfile"

cleanup() {
  WINEPREFIX="$PWD/build/windows/wineprefix" wineserver -k 2>/dev/null
  WINEPREFIX="$PWD/build/windows64/wineprefix" wineserver -k 2>/dev/null
  kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT INT TERM

# The Wine prefix is made before any test, with DISPLAY already set, so that
# its first server knows the screen. The server and Wine's own helper programs
# stay up for the whole run, started outside any test: a helper started by a
# test would hold CTest's pipe until the server ends.
export STLVIEW_WINE_LINGER=
build/windows/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1
build/windows64/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1

status=$format_status
for preset in linux sanitize tsan windows windows64; do
  echo "== tests: $preset"
  ctest --preset $preset || status=1
done
exit $status
