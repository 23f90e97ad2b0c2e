#!/bin/sh
# The Linux program in a real X window against stlsnap: the opening picture,
# the zoom and culling keys at rest, drift and spin through the keyboard, the
# 2 x and 4 x scales stretching the same frame, and the two ways out.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
stlview=$build/viewer/stlview
need "$stlview" "$stlsnap" "$scaled_stl" "$xclose"
need_x
export SDL_RENDER_VSYNC=0

model letter 500 80 "$tmp/letter.stl"
L=$tmp/letter.stl

echo "== the opening window and picture"
start "$stlview" "$L"
check "title is Demo" test "$(xdotool getwindowname "$win")" = Demo
wait_geometry "$win" "$(half_down $((screen_w - 600))) $(half_down $((screen_h - 450))) 600 450" \
  "client area 600 x 450, centred"
snap --frames 3 "$L" "$tmp/rest.png"
wait_picture "$win" "$tmp/rest.png" 10 "the window shows stlsnap's frame, pixel for pixel"

# Each key's state at rest, as stlsnap reaches it with the same keys.
script=""
frame=1
press() { # xdotool-key stlsnap-key description
  keys "$1"
  frame=$((frame + 1))
  script="$script${script:+,}$frame:$2"
  cp "$tmp/want.png" "$tmp/before.png" 2>/dev/null || cp "$tmp/rest.png" "$tmp/before.png"
  snap --frames $((frame + 2)) --keys "$script" "$L" "$tmp/want.png"
  check "stlsnap's picture after $3 differs from the one before it" \
    test "$(differ "$tmp/want.png" "$tmp/before.png")" != 0
  wait_picture "$win" "$tmp/want.png" 10 "after $3 the window equals stlsnap --keys $script"
}
echo "== keys at rest"
press KP_Add kp+ "keypad +"
press KP_Subtract kp- "keypad -"
press KP_Subtract kp- "keypad - to zoom 0"
press KP_Subtract kp- "keypad - to zoom -1"
press Return enter "Enter (culling off)"
press Return enter "Enter (culling on)"
press KP_Add kp+ "keypad + to zoom 0"
press KP_Add kp+ "keypad + to zoom 1"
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

echo "== Escape"
keys Escape
wait_exit "$pid" 10
check "Escape ends stlview with exit code 0" test "$rc" = 0
check "... having printed nothing" test ! -s "$tmp/run.out" -a ! -s "$tmp/run.err"

echo "== drift and spin"
# Heavy enough that a drift stays on the screen for a second or so.
model sphere 100000 40 "$tmp/sphere.stl"
start "$stlview" "$tmp/sphere.stl"
wait_still "$win" "$tmp/s0.png" 20 || fail "the sphere comes to rest"
at0=$(centroid "$tmp/s0.png")
keys Left Up
shot "$win" "$tmp/s1.png"
keys space
at1=$(centroid "$tmp/s1.png")
echo "lit pixels centred at $at0 before, $at1 while drifting"
check "Left then Up drift the model left and down on the screen" \
  awk -v a="$at0" -v b="$at1" 'BEGIN {split(a, p); split(b, q); exit !(b != "none" && q[1] < p[1] && q[2] > p[2])}'
wait_still "$win" "$tmp/s2.png" 10
check "Space brings it to rest (two screenshots 0.3 s apart equal)" test $? = 0
keys x
sleep 0.3
shot "$win" "$tmp/x1.png"
sleep 0.3
shot "$win" "$tmp/x2.png"
check "X starts a spin (screenshots 0.3 s apart differ)" test "$(differ "$tmp/x1.png" "$tmp/x2.png")" != 0
keys x
wait_still "$win" "$tmp/x3.png" 10
check "a second X stops it" test $? = 0
"$xclose" "$win"
wait_exit "$pid" 10
check "a window-close request ends stlview with exit code 0" test "$rc" = 0

exit $status
