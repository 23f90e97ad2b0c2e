#!/bin/sh
# stlsnap --turntable: every decoded frame equals the single snapshot of its
# turn (cropped to the union of their drawn areas and, with --thumbnail,
# area-averaged over the background by a literal reading in Python); the GIF
# loops forever at 2/100 s a frame; the same bytes on any team; the options'
# refusals; the manual page and the README tell of it. Needs no X screen;
# Pillow decodes.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
need "$stlsnap" "$make_stl"
frames_py=$STLVIEW_SOURCE/tests/e2e/gif_frames.py
py=python3
$py -c 'import PIL' 2>/dev/null || py=/usr/bin/python3
$py -c 'import PIL' 2>/dev/null || { echo "FAIL: no Python with Pillow (python3-pil)"; exit 1; }

model letter 500 80 "$tmp/letter.stl"
model torus 2000 100 "$tmp/torus.stl"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(84))' >"$tmp/empty.stl"

echo "== frames: the single snapshots of each turn"
# description frames size background model view (the turns before the spin; "" for the default)
turntable() {
  d=$1 frames=$2 size=$3 background=$4 m=$5 view=$6
  set --
  [ "$frames" = default ] && frames=60 || set -- --turntable "$frames"
  [ "$size" = 0 ] || set -- "$@" --thumbnail "$size"
  [ -z "$background" ] || set -- "$@" --background "$background"
  [ -z "$view" ] || set -- "$@" --turn "$view"
  rm -f "$tmp/t.gif" "$tmp"/s*.png
  "$stlsnap" "$@" "$m" "$tmp/t.gif" || { fail "$d: stlsnap $*"; return; }
  step=$((120 / frames))
  singles=""
  for k in $(seq 0 $((frames - 1))); do
    if [ -z "$view" ]; then turn=x:12,y:$((8 + k * step)); else turn=$view,y:$((k * step)); fi
    "$stlsnap" --fit --turn "$turn" --frames 2 "$m" "$tmp/s$k.png" || { fail "$d: single frame $k"; return; }
    singles="$singles $tmp/s$k.png"
  done
  bg=$(printf '%s' "${background:-ffffff}" | tr -d '#')
  # shellcheck disable=SC2086 # the list is words
  result=$($py "$frames_py" same "$tmp/t.gif" "$size" "$bg" $singles)
  check "$d: $result" test "$result" = same
  info=$($py "$frames_py" info "$tmp/t.gif")
  check "... $frames frames, looping forever, 20 ms each ($info)" test "${info#* * }" = "$frames 0 20"
}
turntable "the letter to a GIF without --turntable: 60 frames" default 0 "" "$tmp/letter.stl" ""
turntable "the torus, 12 frames from --turn x:20,z:5" 12 0 "" "$tmp/torus.stl" x:20,z:5
turntable "the torus, 8 frames scaled to 40 on white" 8 40 "" "$tmp/torus.stl" ""
turntable "the letter, 4 frames scaled to 48 on 3366cc" 4 48 3366cc "$tmp/letter.stl" ""
turntable "the letter, 2 frames at 1024 (unscaled) on #202020" 2 1024 "#202020" "$tmp/letter.stl" y:3

echo "== the file"
"$stlsnap" --turntable 12 "$tmp/torus.stl" "$tmp/a.gif"
check "the loop extension: NETSCAPE2.0, loop count 0" \
  $py -c 'import sys; sys.exit(b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00" not in open(sys.argv[1], "rb").read())' "$tmp/a.gif"
"$stlsnap" --turntable 12 --threads 1 "$tmp/torus.stl" "$tmp/b.gif"
"$stlsnap" --turntable 12 --threads 3 "$tmp/torus.stl" "$tmp/c.gif"
check "the same bytes on 1, 3 and all workers" sh -c "cmp -s '$tmp/a.gif' '$tmp/b.gif' && cmp -s '$tmp/a.gif' '$tmp/c.gif'"
"$stlsnap" --turntable 6 "$tmp/empty.stl" "$tmp/e.gif"
check "nothing to draw: 6 frames of one black pixel" test "$($py "$frames_py" info "$tmp/e.gif")" = "1 1 6 0 20"
check "... and nothing left beside it" test "$(ls "$tmp" | grep -c '\.gif\.')" = 0

echo "== refusals: the reason and a pointer to --help on standard error, exit code 2, no GIF"
refused_image=$tmp/o.gif
L=$tmp/letter.stl
O=$tmp/o.gif
snap_refuses "7 frames, no divisor of 120" --turntable 7 "$L" "$O"
snap_refuses "0 frames" --turntable 0 "$L" "$O"
snap_refuses "240 frames" --turntable 240 "$L" "$O"
snap_refuses "frames with a unit" --turntable 12x "$L" "$O"
snap_refuses "with --frames" --turntable 12 --frames 2 "$L" "$O"
snap_refuses "with --keys" --keys 1:x "$L" "$O"
snap_refuses "to a PNG" --turntable 12 "$L" "$tmp/o.png"
snap_refuses "without a value" "$L" "$O" --turntable
snap_refuses "--background without --thumbnail" --background 102030 "$L" "$O"
snap_refuses "--background for a still thumbnail" --thumbnail 64 --background 102030 "$L" "$tmp/o.png"
snap_refuses "--background of five digits" --thumbnail 64 --background 12345 "$L" "$O"
snap_refuses "--background not hex" --thumbnail 64 --background 12345g "$L" "$O"

echo "== documented"
for option in --turntable --background; do
  check "the manual page and the README describe $option" sh -c "man -l '$STLVIEW_SOURCE/packaging/stlsnap.1' 2>/dev/null |
    grep -q -- '^ *$option ' && grep -q -- '\`$option' '$STLVIEW_SOURCE/README.md'"
done
exit $status
