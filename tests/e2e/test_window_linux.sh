#!/bin/sh
# The Linux program in a real X window against stlsnap: the opening picture,
# the zoom and culling keys at rest, drift and spin through the keyboard, the
# 2 x and 4 x scales stretching the same frame, the mouse and the main
# keyboard's + and - against stlsnap's replay, --fit, pacing and the still
# window's wait, and the two ways out.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
stlview=$build/viewer/stlview
need "$stlview" "$stlsnap" "$make_stl" "$xclose" "$xpresents"
need_x

model letter 500 80 "$tmp/letter.stl"
L=$tmp/letter.stl
key_model=$L
key_script=""
key_frame=1

echo "== the opening window and picture"
start "$stlview" "$L"
check "title is Demo" test "$(xdotool getwindowname "$win")" = Demo
wait_geometry "$win" "$(half_down $((screen_w - 600))) $(half_down $((screen_h - 450))) 600 450" \
  "client area 600 x 450, centred"
snap --frames 3 "$L" "$tmp/rest.png"
wait_picture "$win" "$tmp/rest.png" 10 "the window shows stlsnap's frame, pixel for pixel"
n=$(presents 1)
check "at rest it presents nothing ($n presents in 1 s): each key below wakes it" test "$n" = 0

echo "== keys at rest"
keys_at_rest
check "... which is the opening picture again" test "$(differ "$tmp/want.png" "$tmp/rest.png")" = 0

echo "== scales"
keys alt+2
wait_geometry "$win" "$(half_down $((screen_w - 1200))) $(half_down $((screen_h - 900))) 1200 900" "Alt+2"
convert "$tmp/rest.png" -filter point -resize 200% "$tmp/rest2.png"
wait_picture "$win" "$tmp/rest2.png" 10 "at 2 x the same frame, each pixel a 2 x 2 block"
keys alt+4
wait_geometry "$win" "$(half_down $((screen_w - 2400))) $(half_down $((screen_h - 1800))) 2400 1800" "Alt+4"
convert "$tmp/rest.png" -filter point -resize 400% "$tmp/rest4.png"
wait_picture "$win" "$tmp/rest4.png" 10 "at 4 x the same frame, each pixel a 4 x 4 block"
keys alt+1
wait_geometry "$win" "$(half_down $((screen_w - 600))) $(half_down $((screen_h - 450))) 600 450" "Alt+1"
wait_picture "$win" "$tmp/rest.png" 10 "at 1 x the frame itself"

echo "== the mouse"
scale_at() { # scale width height
  keys alt+$1
  wait_geometry "$win" "$(half_down $((screen_w - $2))) $(half_down $((screen_h - $3))) $2 $3" "Alt+$1"
}
scale_1() { scale_at 1 600 450; }
scale_2() { scale_at 2 1200 900; }
scale_4() { scale_at 4 2400 1800; }
mouse_at_rest

echo "== Escape"
keys Escape
wait_exit "$pid" 10
check "Escape ends stlview with exit code 0" test "$rc" = 0
check "... having printed nothing" test ! -s "$tmp/run.out" -a ! -s "$tmp/run.err"

echo "== pacing"
pacing "$stlview"

echo "== drift and spin"
model sphere 100000 40 "$tmp/sphere.stl"
start "$stlview" "$tmp/sphere.stl"
drift_and_spin
"$xclose" "$win"
wait_exit "$pid" 10
check "a window-close request ends stlview with exit code 0" test "$rc" = 0

echo "== --fit"
start_fit() { start "$stlview" --fit "$1"; }
fitted_models

exit $status
