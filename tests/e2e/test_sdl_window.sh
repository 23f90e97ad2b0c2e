#!/bin/sh
# The Linux window under X: title, size and centring, keys as virtual-key codes,
# the scales and the stretched picture, the chooser, the ways out, and the
# no-display error. The probe (tests/sdl/sdl_probe) shows the blit pattern and
# prints each key it reads; stlview itself is checked on a generated torus.
# Uses $DISPLAY if set, else an Xvfb of its own.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
probe=$build/tests/sdl/sdl_probe
stlview=$build/viewer/stlview

need "$probe" "$xclose" "$stlview" "$make_stl"
need_x
echo "screen $screen_w x $screen_h on $DISPLAY"

# Waits for the window to have scale x 600 x 450, centred.
expect_scale() { # window scale description
  w=$((600 * $2)); h=$((450 * $2))
  wait_geometry "$1" "$(half_down $((screen_w - w))) $(half_down $((screen_h - h))) $w $h" "$3"
}

other_demo_window() { # main window -> another visible "Demo" window, if any
  xdotool search --onlyvisible --name '^Demo$' 2>/dev/null | grep -vx "$1" | head -n 1
}

start_probe() {
  "$probe" >"$tmp/probe.out" 2>"$tmp/probe.err" &
  pid=$!
  running="$running $pid"
  win=$(find_window "$pid") || { fail "the probe's window appears"; exit 1; }
  xdotool windowfocus --sync "$win"
}

lines() { wc -l <"$tmp/probe.out"; }

wait_line() { # line: waits up to 3 s for the probe to print it
  for _ in $(seq 30); do grep -qx "$1" "$tmp/probe.out" && return 0; sleep 0.1; done
  return 1
}

# Presses keys and waits for the probe's new output to end with "key CODE".
expect_key() { # xdotool-keys code
  before=$(lines)
  xdotool key --delay 80 "$1"
  for _ in $(seq 30); do
    [ "$(lines)" -gt "$before" ] && [ "$(tail -n 1 "$tmp/probe.out")" = "key $2" ] && { ok "key $1 latches $2"; return 0; }
    sleep 0.1
  done
  fail "key $1: want key $2, got: $(tail -n +$((before + 1)) "$tmp/probe.out" | tr '\n' ' ')"
}

# The screenshot equals the pattern stretched by whole pixels, unflipped.
expect_picture() { # window scale
  convert "$tmp/pattern.ppm" -sample "$((100 * $2))%" "$tmp/want.png"
  for _ in $(seq 30); do
    shot "$1" "$tmp/shot.png"
    ae=$(compare -metric AE "$tmp/shot.png" "$tmp/want.png" null: 2>&1)
    [ "$ae" = 0 ] && { ok "picture at $2 x is the pattern stretched, pixel for pixel"; return 0; }
    sleep 0.1
  done
  fail "picture at $2 x: $ae pixels differ from the nearest-neighbour stretch"
}

"$probe" --ppm "$tmp/pattern.ppm" || { fail "the probe writes its pattern"; exit 1; }

echo "== the probe: window, keys, scales, picture"
start_probe
check "title is Demo" test "$(xdotool getwindowname "$win")" = Demo
expect_scale "$win" 1 "opens 600 x 450, centred"
check "screen saver off while open" wait_line "screensaver 0"
expect_picture "$win" 1
expect_key a 65
expect_key Left 37
expect_key KP_Add 107
expect_key KP_Subtract 109
expect_key plus 187
expect_key equal 187
expect_key minus 189
expect_key Return 13
expect_key KP_Enter 13
expect_key F5 116
before=$(lines)
xdotool key --delay 80 alt+x alt+2
expect_scale "$win" 2 "Alt+2 scales"
xdotool key --delay 80 z
expect_key z 90
check "Alt+X and Alt+2 latch nothing" test "$(tail -n +$((before + 1)) "$tmp/probe.out")" = "key 90"
expect_picture "$win" 2
xdotool key alt+4
expect_scale "$win" 4 "Alt+4 scales, from 2 x, not compounding"
expect_picture "$win" 4
xdotool key alt+1
expect_scale "$win" 1 "Alt+1 restores"
expect_picture "$win" 1

echo "== the probe: the chooser"
before=$(lines)
xdotool mousemove --window "$win" 50 50 click 3
sleep 0.5
chooser=$(other_demo_window "$win")
check "a right click opens a chooser titled Demo" test -n "$chooser"
if [ -n "$chooser" ]; then
  check "the chooser is 176 x 128" test "$(geometry "$chooser" | cut -d' ' -f3-)" = "176 128"
  # The buttons are stacked 40 px apart from y 8, each 160 x 32 from x 8.
  xdotool mousemove --window "$chooser" 88 64 click 1
  expect_scale "$win" 2 "its middle button, Zoom 2 x 2"
  sleep 0.3
  check "the chooser closes after a choice" test -z "$(other_demo_window "$win")"
fi
xdotool mousemove 0 0
xdotool windowfocus --sync "$win"
xdotool key alt+space
sleep 0.5
check "Alt+Space opens the chooser" test -n "$(other_demo_window "$win")"
xdotool key Escape
sleep 0.5
check "Escape dismisses the chooser" test -z "$(other_demo_window "$win")"
check "... and the program runs on" kill -0 "$pid"
expect_scale "$win" 2 "... with the scale unchanged"
xdotool windowfocus --sync "$win"
xdotool key alt+space
sleep 0.5
xdotool key --delay 80 Down Return
expect_scale "$win" 1 "Alt+Space, Down, Return chooses Zoom 1 x 1"
check "the chooser latches no keys" test "$(lines)" = "$before"

xdotool windowfocus --sync "$win"
xdotool key Escape
wait_exit "$pid" 10
check "Escape ends the probe with exit code 0" test "$rc" = 0
check "... without a key 27 read by the program" sh -c "! grep -q 'key 27' '$tmp/probe.out'"

start_probe
"$xclose" "$win"
wait_exit "$pid" 10
check "a close request ends the probe with exit code 0" test "$rc" = 0

echo "== stlview"
"$make_stl" torus 2000 "$tmp/torus.stl" >/dev/null
"$stlview" "$tmp/torus.stl" >"$tmp/view.out" 2>"$tmp/view.err" &
pid=$!
running="$running $pid"
win=$(find_window "$pid") || { fail "stlview's window appears"; exit 1; }
check "stlview's title is Demo" test "$(xdotool getwindowname "$win")" = Demo
expect_scale "$win" 1 "stlview opens 600 x 450, centred"
xdotool windowfocus --sync "$win"
xdotool key alt+2
expect_scale "$win" 2 "stlview at Alt+2"
shot "$win" "$tmp/view.png"
lit=$(convert "$tmp/view.png" -format '%[fx:maxima.r > 0 ? 1 : 0]' info: 2>/dev/null)
check "stlview shows the model" test "$lit" = 1
xdotool key Escape
wait_exit "$pid" 10
check "Escape ends stlview with exit code 0" test "$rc" = 0
check "... and stlview printed nothing" test ! -s "$tmp/view.out" -a ! -s "$tmp/view.err"

"$stlview" "$tmp/torus.stl" >/dev/null 2>&1 &
pid=$!
running="$running $pid"
win=$(find_window "$pid") || { fail "stlview's window appears again"; exit 1; }
"$xclose" "$win"
wait_exit "$pid" 10
check "a close request ends stlview with exit code 0" test "$rc" = 0

echo "== no display"
env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR timeout 10 "$stlview" "$tmp/torus.stl" \
  >"$tmp/none.out" 2>"$tmp/none.err"
rc=$?
check "without a display stlview exits with code 1" test "$rc" = 1
check "... its last line on standard error is the reason" \
  sh -c "tail -n 1 '$tmp/none.err' | grep -q '^stlview: cannot open a window: .'"
check "... and the only line, no library's note before it" test "$(wc -l <"$tmp/none.err")" = 1
check "... and nothing on standard output" test ! -s "$tmp/none.out"
[ "$status" = 0 ] || { echo "stderr of the no-display run:"; cat "$tmp/none.err"; }

exit $status
