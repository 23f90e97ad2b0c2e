#!/bin/sh
# Models near a memory limit: one whose facets fit but whose frames' buffers
# do not gets the allocation message at once and no window, as one whose
# facets do not fit; one with room for both runs its frames and ends on
# Escape. Without the reservation at load the first would open a window and
# crawl or fail later, so every run here must end by itself. The Linux
# programs run under ulimit -v; the Windows one in an address space squeezed
# by tests/win32/address_limit (Wine does not enforce a job's memory limit).
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
stlview=$build/viewer/stlview
wbuild=${STLVIEW_WINDOWS_BUILD:?STLVIEW_WINDOWS_BUILD must name the windows build directory}
exe=$wbuild/viewer/stlview.exe
address_limit=$wbuild/tests/address_limit.exe
run=$wbuild/wine-run.sh
need "$stlview" "$stlsnap" "$make_stl" "$run"
for f in "$exe" "$address_limit"; do [ -f "$f" ] || { echo "FAIL: $f is not built"; exit 1; }; done
need_x
export SDL_RENDER_VSYNC=0
# glibc reserves 64 MB of address space for each malloc arena it adds when
# threads meet in malloc, so on a busy machine a run holds some hundreds of MB
# more than the run measured before it; with one arena the address space is
# the same from run to run (the window's: 2.7 GB or more against 650 MB here).
export MALLOC_ARENA_MAX=1

facets=1000000
model torus $facets 80 "$tmp/big.stl"
model torus 100 80 "$tmp/small.stl"
model_kb=$((facets * 48 / 1024))
model_mb=$(((facets * 48 + 1048575) / 1048576))
# Less than any depth sort needs: it keeps at least a key a facet.
few_kb=$((facets * 4 / 1024))
# More than the frames' buffers take (84 bytes a facet or less), with room to spare.
frames_kb=$((facets * 100 / 1024))

# Address space a program holds when it opens its model, in KB: started on a
# FIFO, it waits in the open.
vm_at_open() { # program [arguments after the model]
  rm -f "$tmp/wait.stl"
  mkfifo "$tmp/wait.stl"
  prog=$1
  shift
  "$prog" "$tmp/wait.stl" "$@" >/dev/null 2>&1 &
  p=$!
  name=$(basename "$prog" | cut -c1-15)
  for _ in $(seq 200); do
    stat=$(cat "/proc/$p/stat" 2>/dev/null)
    case "$stat" in "$p ($name) S "*) break ;; esac
    sleep 0.05
  done
  awk '/^VmPeak:/ {print $2}' "/proc/$p/status"
  kill "$p"
  wait_exit "$p" 5
  rm -f "$tmp/wait.stl"
}

# limited KB command...: runs it under that limit, bounded; sets rc, $tmp/l.out and $tmp/l.err.
limited() {
  kb=$1
  shift
  timeout 30 sh -c 'ulimit -v "$0" && exec "$@"' "$kb" "$@" >"$tmp/l.out" 2>"$tmp/l.err" </dev/null
  rc=$?
}

refused() { # description limit-KB command...: the allocation message, exit code 0
  d=$1
  shift
  limited "$@"
  want=$(printf '\nUnable to allocate Memory for %d Facets' $facets)
  if [ "$rc" = 0 ] && [ "$(cat "$tmp/l.out")" = "$want" ] && [ ! -s "$tmp/l.err" ]; then
    ok "$d: the allocation message, exit code 0"
  else
    got="output: $(od -c "$tmp/l.out" | head -n 3), stderr: $(head -c 300 "$tmp/l.err")"
    fail "$d: exit code $rc (124: it did not end), $got"
  fi
}

snap_base=$(vm_at_open "$stlsnap" "$tmp/o.png")
view_base=$(vm_at_open "$stlview")
echo "address space at the open: stlsnap $snap_base KB, stlview $view_base KB; the model $model_kb KB"
check "stlsnap's address space at the open was measured" test "${snap_base:-0}" -gt 0
check "stlview's address space at the open was measured" test "${view_base:-0}" -gt 0

echo "== too large: the message, no window"
for prog in stlsnap stlview; do
  if [ $prog = stlsnap ]; then base=$snap_base; set -- "$stlsnap" "$tmp/big.stl" "$tmp/o.png"
  else base=$view_base; set -- "$stlview" "$tmp/big.stl"; fi
  refused "$prog, room for half the facets" $((base + model_kb / 2)) "$@"
  refused "$prog, room for the facets but not the frames' buffers" $((base + model_kb + few_kb)) "$@"
done
check "stlsnap wrote no image" test ! -e "$tmp/o.png"

echo "== fits: frames run"
snap --frames 3 "$tmp/big.stl" "$tmp/want.png"
limited $((snap_base + model_kb + frames_kb + 16384)) "$stlsnap" --frames 3 "$tmp/big.stl" "$tmp/o.png"
check "stlsnap under a limit with room for the frames: exit code 0 (was $rc)" test "$rc" = 0
check "... and the same picture as without a limit" cmp -s "$tmp/o.png" "$tmp/want.png"

echo "== a new version that cannot be held beside the shown one"
snap --frames 4 "$tmp/small.stl" "$tmp/small_want.png"
limited $((snap_base + model_kb / 2)) "$stlsnap" --frames 4 --keys "2:reload:$tmp/big.stl" "$tmp/small.stl" "$tmp/o.png"
check "stlsnap, a reload with room for half its facets: exit code 0 (was $rc)" test "$rc" = 0
check "... the allocation message" test "$(cat "$tmp/l.out")" = "$(printf '\nUnable to allocate Memory for %d Facets' $facets)"
check "... and the shown model's picture" cmp -s "$tmp/o.png" "$tmp/small_want.png"

# The window takes far more address space than the entry (the renderer's
# threads); measure it on a small model, then give the large one that and room.
start "$stlview" "$tmp/small.stl"
sleep 1
window_kb=$(awk '/^VmPeak:/ {print $2}' "/proc/$pid/status")
keys Escape
wait_exit "$pid" 20
echo "address space with the window open: $window_kb KB"
start sh -c 'ulimit -v "$0" && exec "$@"' $((window_kb + model_kb + frames_kb + 262144)) "$stlview" "$tmp/big.stl"
wait_picture "$win" "$tmp/want.png" 30 "stlview under a limit with room for the frames shows stlsnap's frame"
keys Escape
wait_exit "$pid" 20
check "Escape ends it with exit code 0" test "$rc" = 0

echo "== the Windows program with little address space left"
"$run" cmd /c exit >/dev/null 2>&1 </dev/null
# The helper says where it left the region; the program itself writes nothing
# to standard error.
above_2gb() { # stderr file: the region lies at 0x80000000 or above
  grep -q '^address_limit: [0-9]* MB free at 0x[89a-f]' "$1"
}
program_err() { grep -v '^address_limit: ' "$1"; }
timeout 30 "$run" "$address_limit" $((model_mb + 8)) "$exe" "$tmp/big.stl" >"$tmp/w.out" 2>"$tmp/w.err" </dev/null
rc=$?
want=$(printf '\r\nUnable to allocate Memory for %d Facets' $facets)
if [ "$rc" = 0 ] && [ "$(cat "$tmp/w.out")" = "$want" ] && [ -z "$(program_err "$tmp/w.err")" ]; then
  ok "stlview.exe, room for the facets but not the frames' buffers: the allocation message, exit code 0"
else
  got="output: $(od -c "$tmp/w.out" | head -n 3), stderr: $(head -c 300 "$tmp/w.err")"
  fail "stlview.exe, room for the facets but not the frames' buffers: exit code $rc (124: it did not end), $got"
fi
# The window's own DLLs need a few hundred MB more. The region lies above
# 2 GB, so the model and every buffer do: the frames must not depend on
# addresses below it. The program is the helper's child, so its window is
# found by name (the screen is this test's).
"$run" "$address_limit" $((model_mb + frames_kb / 1024 + 256)) "$exe" "$tmp/big.stl" >"$tmp/w.out" 2>"$tmp/w.err" &
pid=$!
running="$running $pid"
win=""
for _ in $(seq 200); do
  win=$(xdotool search --onlyvisible --name '^Demo$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -n "$win" ]; then
  wait_picture "$win" "$tmp/want.png" 30 "stlview.exe with room for the frames shows stlsnap's frame"
  keys Escape
else
  fail "stlview.exe with room for the frames opens a window (output: $(cat "$tmp/w.out" "$tmp/w.err" | head -c 300))"
fi
wait_exit "$pid" 20
check "Escape ends it with exit code 0" test "$rc" = 0
check "... having run with its free space above 2 GB ($(head -n 1 "$tmp/w.err"))" above_2gb "$tmp/w.err"
check "... and written nothing to standard error" test -z "$(program_err "$tmp/w.err")"
exit $status
