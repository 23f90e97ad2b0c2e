#!/bin/sh
# The Win32 window under Wine, seen from X: the client area's size and place,
# the blit picture (an F, red on blue, corner markers) upright and stretched,
# the system menu's zoom items chosen with the keyboard, keys as virtual-key
# codes, and Escape or a close request ending
# the program with exit code 0. The program is the Windows window test's
# picture mode, which prints each key it reads.
. "$STLVIEW_SOURCE/tests/e2e/lib.sh"
winbuild=${STLVIEW_WINDOWS_BUILD:?STLVIEW_WINDOWS_BUILD must name the windows build directory}
wine_run=$winbuild/wine-run.sh
picture_exe=$winbuild/tests/test_win32_display.exe
need "$wine_run" "$xclose"
[ -f "$picture_exe" ] || { echo "FAIL: $picture_exe is not built"; exit 1; }
need_x
echo "screen $screen_w x $screen_h on $DISPLAY"

# Wine's frame without a window manager: the client area starts 4 px in and
# 23 px down (border and caption); the X window is the client area only.
border=4
top=23

expect_scale() { # scale description: client scale x the opening outer size less the frame
  ow=$((608 * $1)); oh=$((477 * $1))
  want="$(($(half_down $((screen_w - ow))) + border)) $(($(half_down $((screen_h - oh))) + top)) $((ow - 8)) $((oh - 27))"
  wait_geometry "$win" "$want" "$2"
}

# The colour of client pixel (x, y) of a screenshot, as #RRGGBB.
pixel() { # image x y
  convert "$1" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6
}

# The picture's 6 x 5 cells of 100 x 90, sampled at each cell's centre mapped
# onto a client area of w x h, and the single-pixel corner markers.
expect_picture() { # description
  what=$1
  shot "$win" "$tmp/shot.png"
  set -- $(geometry "$win")
  w=$3; h=$4
  bad=0
  row=0
  for line in .####. .#.... .###.. .#.... .#....; do
    col=0
    for c in $(echo "$line" | sed 's/./& /g'); do
      x=$(((col * 100 + 50) * w / 600)); y=$(((row * 90 + 45) * h / 450))
      if [ "$c" = "#" ]; then want=FF0000; else want=0000FF; fi
      have=$(pixel "$tmp/shot.png" "$x" "$y")
      [ "$have" = "$want" ] || { echo "  cell ($col, $row) at ($x, $y): $have, want $want"; bad=1; }
      col=$((col + 1))
    done
    row=$((row + 1))
  done
  [ "$(pixel "$tmp/shot.png" 0 0)" = 00FF00 ] || { echo "  top-left marker missing"; bad=1; }
  [ "$(pixel "$tmp/shot.png" $((w - 1)) $((h - 1)))" = FFFFFF ] || { echo "  bottom-right marker missing"; bad=1; }
  check "$what: the F, red on blue, upright, over the whole client area" test "$bad" = 0
}

lines() { tr -d '\r' <"$tmp/run.out" | wc -l; }

expect_key() { # xdotool-key code
  before=$(lines)
  keys "$1"
  for _ in $(seq 30); do
    [ "$(lines)" -gt "$before" ] && [ "$(tr -d '\r' <"$tmp/run.out" | tail -n 1)" = "key $2" ] &&
      { ok "key $1 latches $2"; return 0; }
    sleep 0.1
  done
  fail "key $1: want key $2, got: $(tr -d '\r' <"$tmp/run.out" | tail -n +$((before + 1)) | tr '\n' ' ')"
}

# alt+space opens the system menu; Wine's own last item is "About", so the
# zoom items are the last three.
menu() { # keys after alt+space
  focus "$win"
  xdotool key alt+space
  sleep 0.5
  xdotool key --delay 100 "$@"
}

start "$wine_run" "$picture_exe" --child-picture
expect_scale 1 "opens with a 600 x 450 client area, centred"
check "title is Demo" test "$(xdotool getwindowname "$win")" = Demo
sleep 0.5
expect_picture "1 x"

expect_key a 65
expect_key Left 37
expect_key KP_Add 107
expect_key KP_Subtract 109
expect_key Return 13

before_menu=$(lines)
menu Up Up Return
expect_scale 2 "Zoom 2 x 2 from the system menu"
sleep 0.5
expect_picture "2 x"
menu Up Return
expect_scale 4 "Zoom 4 x 4, from 2 x, not compounding"
sleep 0.5
expect_picture "4 x"
menu Up Up Up Return
expect_scale 1 "Zoom 1 x 1 restores"
sleep 0.5
expect_picture "1 x again"
check "the menu's keys latched nothing" test "$(lines)" = "$before_menu"

keys Escape
wait_exit "$pid" 20
check "Escape ends the program with exit code 0" test "$rc" = 0
check "... and no key 27 is read" sh -c "! grep -q 'key 27' '$tmp/run.out'"

start "$wine_run" "$picture_exe" --child-picture
"$xclose" "$win"
wait_exit "$pid" 20
check "a close request ends the program with exit code 0" test "$rc" = 0
exit $status
