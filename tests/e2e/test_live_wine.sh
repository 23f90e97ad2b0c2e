#!/bin/sh
# The Windows program under Wine following its file in a real X window:
# rewritten in place, renamed over, deleted and written again, a truncated
# version kept, and a drop (XDND, which Wine hands the window as
# WM_DROPFILES); each picture equals the Linux stlsnap's replay.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
. "$STLVIEW_SOURCE/tests/e2e/live.sh"
wbuild=${STLVIEW_WINDOWS_BUILD:?STLVIEW_WINDOWS_BUILD must name the windows build directory}
exe=$wbuild/viewer/stlview.exe
run=$wbuild/wine-run.sh
need "$stlsnap" "$make_stl" "$run" "$xdrop" "$xpresents"
[ -f "$exe" ] || { echo "FAIL: $exe is not built"; exit 1; }
need_x
# The prefix is made, and its persistent server started, with DISPLAY set.
"$run" cmd /c exit >/dev/null 2>&1 </dev/null

# Wine opens a Unix path as one on its drive of the root folder.
as_is() { echo "$1"; }
echo "== the watched file and drops"
live_checks as_is "$run" "$exe"

exit $status
