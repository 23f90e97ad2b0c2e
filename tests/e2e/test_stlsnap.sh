#!/bin/sh
# stlsnap as a program: options and their refusals, the entry's messages byte
# for byte as stlview prints them, the two image formats, and which frame a
# scripted key shows in. Needs no X screen.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
stlview=$build/viewer/stlview
need "$stlsnap" "$make_stl" "$stlview"

model letter 500 80 "$tmp/letter.stl"
model torus 2000 100 "$tmp/torus.stl"

echo "== bad options: usage on standard error, exit code 2, no image"
refuses() { # description, then stlsnap's arguments
  d=$1; shift
  rm -f "$tmp/o.png"
  "$stlsnap" "$@" >"$tmp/o.out" 2>"$tmp/o.err"
  rc=$?
  if [ "$rc" = 2 ] && [ ! -s "$tmp/o.out" ] && [ ! -e "$tmp/o.png" ] &&
     grep -q '^usage: stlsnap \[--frames N\] \[--keys F:KEY,...\] \[--threads N\] MODEL OUT' "$tmp/o.err" &&
     head -n 1 "$tmp/o.err" | grep -q '^stlsnap: .'; then
    ok "refused: $d"
  else
    fail "refused: $d (exit $rc; stderr: $(head -n 1 "$tmp/o.err"))"
  fi
}
L=$tmp/letter.stl
O=$tmp/o.png
refuses "no arguments"
refuses "a model only" "$L"
refuses "three names" "$L" "$O" extra
refuses "an unknown option" --size 2 "$L" "$O"
refuses "--frames without a value" "$L" "$O" --frames
refuses "--frames 0" --frames 0 "$L" "$O"
refuses "--frames -1" --frames -1 "$L" "$O"
refuses "--frames with a unit" --frames 3x "$L" "$O"
refuses "--frames past 32 bits" --frames 4294967297 "$L" "$O"
refuses "a key without a frame" --keys x "$L" "$O"
refuses "a key at frame 0" --keys 0:x "$L" "$O"
refuses "a key past --frames" --frames 3 --keys 4:x "$L" "$O"
refuses "Escape by name" --keys 1:esc "$L" "$O"
refuses "Escape by code" --keys 1:27 "$L" "$O"
refuses "a code past 255" --keys 1:256 "$L" "$O"
refuses "an unknown key name" --keys 1:plus "$L" "$O"
refuses "an empty entry" --keys 1:x,,2:y --frames 3 "$L" "$O"
refuses "--threads 0" --threads 0 "$L" "$O"
refuses "--threads with a unit" --threads 2x "$L" "$O"
refuses "--threads without a value" "$L" "$O" --threads

echo "== bad models: the entry's messages, as stlview prints them, exit code 0"
{ head -c 80 /dev/zero; printf '\377\377\377\377'; } >"$tmp/negative.stl"
same_message() { # description file expected-text
  rm -f "$O"
  "$stlsnap" "$2" "$O" >"$tmp/snap.msg" 2>"$tmp/snap.err"
  rc=$?
  timeout 10 "$stlview" "$2" >"$tmp/view.msg" 2>/dev/null </dev/null
  printf "$3" >"$tmp/want.msg"
  if [ "$rc" = 0 ] && cmp -s "$tmp/snap.msg" "$tmp/want.msg" && cmp -s "$tmp/view.msg" "$tmp/want.msg" &&
     [ ! -s "$tmp/snap.err" ] && [ ! -e "$O" ]; then
    ok "$1"
  else
    fail "$1: exit $rc, stlsnap said \"$(cat "$tmp/snap.msg")\", stlview \"$(cat "$tmp/view.msg")\""
  fi
}
same_message "a missing file" "$tmp/missing.stl" '\nUnable to Open FILE'
same_message "a negative count" "$tmp/negative.stl" '\nUnable to allocate Memory for -1 Facets'

echo "== images"
"$stlsnap" "$L" "$tmp/nodir/o.png" >"$tmp/o.out" 2>"$tmp/o.err"
rc=$?
check "an unwritable image: exit code 1" test "$rc" = 1
check "... with the reason on standard error" grep -q "^stlsnap: cannot write $tmp/nodir/o.png" "$tmp/o.err"

snap "$L" "$tmp/a.png"
snap "$L" "$tmp/a.ppm"
snap "$L" "$tmp/a.PPM"
check "PNG is 600 x 450, 8-bit RGB" test "$(identify -format '%w %h %[channels] %z' "$tmp/a.png")" = "600 450 srgb 8"
check "PPM is binary P6, 600 x 450, maxval 255" \
  test "$(head -c 15 "$tmp/a.ppm" | od -An -c | tr -d ' \n')" = 'P6\n600450\n255\n'
check "... of exactly 600 x 450 x 3 bytes after its header" test "$(wc -c <"$tmp/a.ppm")" = $((15 + 810000))
check "PNG and PPM hold the same pixels" test "$(differ "$tmp/a.png" "$tmp/a.ppm")" = 0
check ".PPM in capitals is PPM too" cmp -s "$tmp/a.ppm" "$tmp/a.PPM"
check "the model is drawn (lit pixels)" test "$(centroid "$tmp/a.png")" != none
{ head -c 80 /dev/zero; printf '\0\0\0\0'; } >"$tmp/empty.stl"
snap "$tmp/empty.stl" "$tmp/empty.png"
check "an empty model gives a black frame" test "$(centroid "$tmp/empty.png")" = none

echo "== frames and keys"
T=$tmp/torus.stl
snap --frames 1 "$T" "$tmp/f1.png"
snap "$T" "$tmp/default.png"
check "frame 1 is the default" test "$(differ "$tmp/f1.png" "$tmp/default.png")" = 0
snap --frames 2 "$T" "$tmp/f2.png"
snap --frames 5 "$T" "$tmp/f5.png"
check "frame 2 is drawn in depth order, frame 1 in file order" test "$(differ "$tmp/f1.png" "$tmp/f2.png")" != 0
check "a still model: frame 5 is frame 2" test "$(differ "$tmp/f2.png" "$tmp/f5.png")" = 0
snap --frames 2 --keys 2:kp+ "$T" "$tmp/k22.png"
check "a key in frame N's present does not show in frame N" test "$(differ "$tmp/k22.png" "$tmp/f2.png")" = 0
snap --frames 3 --keys 2:kp+ "$T" "$tmp/k23.png"
check "... a zoom key shows in frame N + 1" test "$(differ "$tmp/k23.png" "$tmp/f2.png")" != 0
snap --frames 3 --keys 2:107 "$T" "$tmp/k23code.png"
check "kp+ is virtual-key 107" test "$(differ "$tmp/k23.png" "$tmp/k23code.png")" = 0
snap --frames 3 --keys 2:x "$T" "$tmp/x23.png"
check "a spin key does not yet show in frame N + 1" test "$(differ "$tmp/x23.png" "$tmp/f2.png")" = 0
snap --frames 4 --keys 2:x "$T" "$tmp/x24.png"
check "... it shows in frame N + 2" test "$(differ "$tmp/x24.png" "$tmp/f2.png")" != 0
snap --frames 4 --keys 2:X "$T" "$tmp/X24.png"
check "key names ignore case" test "$(differ "$tmp/x24.png" "$tmp/X24.png")" = 0
snap --frames 9 --keys 1:y,4:y,6:enter,7:kp- "$T" "$tmp/in_order.png"
snap --keys 7:kp-,4:y,6:enter --keys 1:y --frames 9 "$T" "$tmp/any_order.png"
check "keys may come in any order and in several lists" test "$(differ "$tmp/in_order.png" "$tmp/any_order.png")" = 0
snap --frames 4 --keys 1:y,1:x "$T" "$tmp/two.png"
snap --frames 4 --keys 1:x "$T" "$tmp/last.png"
check "of two keys in one present only the last counts" test "$(differ "$tmp/two.png" "$tmp/last.png")" = 0
snap --frames 4 --keys 1:65,2:70,3:187 "$T" "$tmp/other.png"
check "keys outside the table change nothing" test "$(differ "$tmp/other.png" "$tmp/f2.png")" = 0
snap --frames 9 --keys 1:y,4:x,6:enter --threads 1 "$T" "$tmp/one.png"
snap --frames 9 --keys 1:y,4:x,6:enter --threads 7 "$T" "$tmp/seven.png"
STLVIEW_THREADS=3 "$stlsnap" --frames 9 --keys 1:y,4:x,6:enter "$T" "$tmp/three.png"
check "7 threads make the one thread's frame" test "$(differ "$tmp/one.png" "$tmp/seven.png")" = 0
check "... and so do STLVIEW_THREADS=3" test "$(differ "$tmp/one.png" "$tmp/three.png")" = 0
snap -- "$T" "$tmp/-dash.png"
check "-- ends the options" test -s "$tmp/-dash.png"

exit $status
