#!/bin/sh
# The Windows program under Wine in a real X window against the Linux build's
# stlsnap: the same frame pixel for pixel (the two builds' arithmetic is the
# same to the bit), the zoom and culling keys at rest, drift and spin, the
# system menu's Zoom 2 x 2 and Zoom 1 x 1, the mouse and the main keyboard's
# + and - against stlsnap's replay, --fit, pacing and the still window's
# wait, and the two ways out.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
wine_program viewer/stlview.exe
need "$stlsnap" "$make_stl" "$xclose" "$xpresents"
need_x
# The prefix is made, and its persistent server started, with DISPLAY set.
"$run" cmd /c exit >/dev/null 2>&1 </dev/null

# Wine's default frame: 4-pixel borders and a 19-pixel caption, so the outer
# window is 608 x 477 and the client area sits 4 across and 23 down in it.
client_at() { # scale -> "x y w h" of the client area of the centred window
  ow=$((608 * $1)); oh=$((477 * $1))
  echo "$(($(half_down $((screen_w - ow))) + 4)) $(($(half_down $((screen_h - oh))) + 23)) $((ow - 8)) $((oh - 27))"
}

model letter 500 80 "$tmp/letter.stl"
L=$tmp/letter.stl
key_model=$L
key_script=""
key_frame=1

echo "== the opening window and picture"
start "$run" "$exe" "$L"
check "title is Demo" test "$(xdotool getwindowname "$win")" = Demo
wait_geometry "$win" "$(client_at 1)" "client area 600 x 450 of a centred window"
snap --frames 3 "$L" "$tmp/rest.png"
wait_picture "$win" "$tmp/rest.png" 20 "the window shows stlsnap's frame, pixel for pixel"
n=$(presents 1)
check "at rest it presents nothing ($n presents in 1 s): each key below wakes it" test "$n" = 0

echo "== keys at rest"
keys_at_rest

echo "== the system menu's zoom"
# Wine appends its own item after ours, so Zoom 2 x 2 is two up from the end.
keys alt+space
sleep 0.5
xdotool key --delay 100 Up Up Return
wait_geometry "$win" "$(client_at 2)" "Zoom 2 x 2"
# 1208 x 927 is no whole multiple of the frame: sample it back at the centres
# of the frame's pixels and require every pixel whose 3 x 3 neighbourhood is
# one colour to match; only pixels next to an edge may differ.
convert "$tmp/rest.png" \( +clone -morphology Dilate Square:1 \) \( -clone 0 -morphology Erode Square:1 \) \
  -delete 0 -compose difference -composite -separate -evaluate-sequence max -threshold 0 -negate \
  "$tmp/inside.png"
inside=$(convert "$tmp/inside.png" -format '%[fx:round(mean * w * h)]' info:)
for _ in $(seq 50); do
  shot "$win" "$tmp/z2.png"
  convert "$tmp/z2.png" -sample 600x450! "$tmp/z2back.png"
  convert "$tmp/z2back.png" "$tmp/rest.png" -compose difference -composite -threshold 0 \
    "$tmp/inside.png" -compose multiply -composite "$tmp/bad.png" 2>/dev/null
  bad=$(convert "$tmp/bad.png" -format '%[fx:round(maxima * 1)]' info: 2>/dev/null)
  [ "$bad" = 0 ] && break
  sleep 0.2
done
check "at 2 x the same frame: all $inside pixels away from edges match" test "$bad" = 0
keys alt+space
sleep 0.5
xdotool key --delay 100 Up Up Up Return
wait_geometry "$win" "$(client_at 1)" "Zoom 1 x 1"
wait_picture "$win" "$tmp/rest.png" 10 "at 1 x the frame itself again"

echo "== the mouse"
scale_at() { # scale, the menu's keys from its end
  keys alt+space
  sleep 0.5
  shift
  xdotool key --delay 100 "$@"
}
scale_1() { scale_at 1 Up Up Up Return; wait_geometry "$win" "$(client_at 1)" "Zoom 1 x 1"; }
scale_2() { scale_at 2 Up Up Return; wait_geometry "$win" "$(client_at 2)" "Zoom 2 x 2"; }
scale_4() { scale_at 4 Up Return; wait_geometry "$win" "$(client_at 4)" "Zoom 4 x 4"; }
mouse_at_rest

echo "== Escape"
keys Escape
wait_exit "$pid" 20
check "Escape ends stlview.exe with exit code 0" test "$rc" = 0

echo "== pacing"
pacing "$run" "$exe"

echo "== drift and spin"
model sphere 100000 40 "$tmp/sphere.stl"
start "$run" "$exe" "$tmp/sphere.stl"
drift_and_spin
"$xclose" "$win"
wait_exit "$pid" 20
check "a window-close request ends stlview.exe with exit code 0" test "$rc" = 0

echo "== --fit"
start_fit() { start "$run" "$exe" --fit "$1"; }
fitted_models

exit $status
