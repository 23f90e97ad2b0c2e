#!/bin/sh
# Runs every benchmark program of the bench build. Window benchmarks that need
# an X screen get one of their own.
set -u
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 2560x2048x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null' EXIT
  for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$fdfile")"
fi
status=0
for b in build/bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || status=1
done
echo "== thumbnail_speed"
STLVIEW_BUILD=build/bench STLVIEW_SOURCE=. sh bench/thumbnail_speed.sh || status=1
echo "== batch_speed"
STLVIEW_BUILD=build/bench STLVIEW_SOURCE=. sh bench/batch_speed.sh || status=1
if [ -d build/windows/thumbprovider ] && [ -d build/windows64/thumbprovider ]; then
  echo "== thumbprovider_speed"
  STLVIEW_BUILD=build/bench STLVIEW_SOURCE=. STLVIEW_WINDOWS_BUILD=build/windows \
    STLVIEW_WINDOWS64_BUILD=build/windows64 sh bench/thumbprovider_speed.sh || status=1
fi
exit $status
