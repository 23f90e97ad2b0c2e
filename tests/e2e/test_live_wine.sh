#!/bin/sh
# The Windows program under Wine following its file in a real X window:
# rewritten in place, renamed over, deleted and written again, a truncated
# version kept, and a drop (XDND, which Wine hands the window as
# WM_DROPFILES); each picture equals the Linux stlsnap's replay.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
. "$STLVIEW_SOURCE/tests/e2e/live.sh"
wine_program viewer/stlview.exe
need "$stlsnap" "$make_stl" "$xdrop" "$xpresents"
need_x
# The prefix is made, and its persistent server started, with DISPLAY set.
"$run" cmd /c exit >/dev/null 2>&1 </dev/null

echo "== the watched file and drops"
# Wine opens a Unix path as one on its drive of the root folder.
live_checks "$run" "$exe"

exit $status
