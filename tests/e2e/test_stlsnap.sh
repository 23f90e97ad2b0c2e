#!/bin/sh
# stlsnap as a program: options and their refusals, the entry's messages byte
# for byte as stlview prints them, the two image formats, and which frame a
# scripted key shows in. Needs no X screen.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
stlview=$build/viewer/stlview
need "$stlsnap" "$make_stl" "$stlview"

model letter 500 80 "$tmp/letter.stl"
model torus 2000 100 "$tmp/torus.stl"

echo "== bad options: the reason and a pointer to --help on standard error, exit code 2, no image"
refuses() { snap_refuses "$@"; }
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
refuses "a drag without its y" --keys 1:drag:4 "$L" "$O"
refuses "a drag with a third number" --keys 1:drag:4:5:6 "$L" "$O"
refuses "a drag of a fraction" --keys 1:drag:4.5:0 "$L" "$O"
refuses "a drag past a million pixels" --keys 1:drag:1000001:0 "$L" "$O"
refuses "a pan with a plus sign" --keys 1:pan:+4:0 "$L" "$O"
refuses "a wheel with two numbers" --keys 1:wheel:1:2 "$L" "$O"
refuses "a wheel without notches" --keys 1:wheel: "$L" "$O"
refuses "an unknown mouse input" --keys 1:click:1:1 "$L" "$O"
refuses "a drag past --frames" --frames 2 --keys 3:drag:5:0 "$L" "$O"
refuses "a reload without a path" --keys 1:reload: "$L" "$O"
refuses "a drop past --frames" --frames 2 --keys 3:drop:"$L" "$L" "$O"
refuses "--thumbnail with a reload" --thumbnail 64 --keys 1:reload:"$L" "$L" "$O"
refuses "--thumbnail with a drag" --thumbnail 64 --keys 1:drag:5:0 "$L" "$O"
refuses "a turn about w" --turn w:3 "$L" "$O"
refuses "a negative turn" --turn x:-1 "$L" "$O"
refuses "a turn without steps" --turn x: "$L" "$O"
refuses "a turn without its colon" --turn x3 "$L" "$O"
refuses "a turn list ending in a comma" --turn x:3, "$L" "$O"
refuses "--thumbnail without a value" "$L" "$O" --thumbnail
refuses "--thumbnail 15" --thumbnail 15 "$L" "$O"
refuses "--thumbnail 1025" --thumbnail 1025 "$L" "$O"
refuses "--thumbnail with --frames" --thumbnail 64 --frames 2 "$L" "$O"
refuses "--thumbnail with --keys" --thumbnail 64 --keys 1:x "$L" "$O"
refuses "--thumbnail to a PPM" --thumbnail 64 "$L" "$tmp/o.ppm"
refuses "--fit with a value" --fit=1 "$L" "$O"
refuses "--threads 0" --threads 0 "$L" "$O"
refuses "--threads with a unit" --threads 2x "$L" "$O"
refuses "--threads without a value" "$L" "$O" --threads

echo "== bad models: the entry's messages, as stlview prints them, exit code 0"
{ head -c 80 /dev/zero; printf '\377\377\377\377'; } >"$tmp/negative.stl"
same_message() { # description file expected-text [stlsnap options...]
  d=$1 file=$2 want=$3
  shift 3
  rm -f "$O"
  "$stlsnap" "$@" "$file" "$O" >"$tmp/snap.msg" 2>"$tmp/snap.err"
  rc=$?
  timeout 10 "$stlview" "$file" >"$tmp/view.msg" 2>/dev/null </dev/null
  printf "$want" >"$tmp/want.msg"
  if [ "$rc" = 0 ] && cmp -s "$tmp/snap.msg" "$tmp/want.msg" && cmp -s "$tmp/view.msg" "$tmp/want.msg" &&
     [ ! -s "$tmp/snap.err" ] && [ ! -e "$O" ]; then
    ok "$d"
  else
    fail "$d: exit $rc, stlsnap said \"$(cat "$tmp/snap.msg")\", stlview \"$(cat "$tmp/view.msg")\""
  fi
}
same_message "a missing file" "$tmp/missing.stl" '\nUnable to Open FILE'
same_message "a negative count" "$tmp/negative.stl" '\nUnable to allocate Memory for -1 Facets'
same_message "a missing file, as a thumbnail" "$tmp/missing.stl" '\nUnable to Open FILE' --thumbnail 128
same_message "a negative count, as a thumbnail" "$tmp/negative.stl" '\nUnable to allocate Memory for -1 Facets' \
  --thumbnail 128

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
snap --frames 4 --keys 1:65,2:70,3:186,3:16 "$T" "$tmp/other.png"
check "keys outside the table change nothing" test "$(differ "$tmp/other.png" "$tmp/f2.png")" = 0
snap --frames 3 --keys 2:+ "$T" "$tmp/plus.png"
snap --frames 3 --keys 2:187 "$T" "$tmp/plus187.png"
check "the main keyboard's + zooms as keypad + does" test "$(differ "$tmp/plus.png" "$tmp/k23.png")" = 0
check "... and is virtual-key 187" test "$(differ "$tmp/plus.png" "$tmp/plus187.png")" = 0
snap --frames 3 --keys 2:kp- "$T" "$tmp/kpminus.png"
snap --frames 3 --keys 2:- "$T" "$tmp/minus.png"
check "the main keyboard's - zooms as keypad - does" test "$(differ "$tmp/minus.png" "$tmp/kpminus.png")" = 0

echo "== the mouse"
snap --frames 3 --keys 2:drag:40:-10 "$T" "$tmp/drag.png"
check "a drag in frame N's present shows in frame N + 1" test "$(differ "$tmp/drag.png" "$tmp/f2.png")" != 0
snap --frames 3 --keys 2:drag:20:-5,2:drag:20:-5 "$T" "$tmp/drag_halves.png"
check "two drags of one frame add up" test "$(differ "$tmp/drag.png" "$tmp/drag_halves.png")" = 0
snap --frames 4 --keys 1:drag:4:4,2:drag:4:-4 "$T" "$tmp/drag_rest.png"
check "a drag's remainder ends with its frame" test "$(differ "$tmp/drag_rest.png" "$tmp/f2.png")" = 0
snap --frames 3 --keys 2:drag:5:0 "$T" "$tmp/drag5.png"
snap --frames 3 --keys 2:drag:9:0 "$T" "$tmp/drag9.png"
snap --frames 3 --keys 1:y,2:y "$T" "$tmp/spin1.png"
check "a drag of 5 to 9 pixels right is one step" test "$(differ "$tmp/drag5.png" "$tmp/drag9.png")" = 0
check "... the y spin's step for one frame" test "$(differ "$tmp/drag5.png" "$tmp/spin1.png")" = 0
snap --frames 3 --keys 2:DRAG:-40:10 "$T" "$tmp/drag_back.png"
check "mouse names ignore case; a drag back turns the other way" \
  test "$(differ "$tmp/drag_back.png" "$tmp/drag.png")" != 0
snap --frames 3 --keys 2:pan:-6:4 "$T" "$tmp/pan.png"
snap --frames 3 --keys 2:pan:-7:5 "$T" "$tmp/pan75.png"
check "a pan drifts the model" test "$(differ "$tmp/pan.png" "$tmp/f2.png")" != 0
check "... by whole steps of 2 pixels" test "$(differ "$tmp/pan.png" "$tmp/pan75.png")" = 0
snap --frames 5 --keys 2:left,3:space "$T" "$tmp/drift_left.png"
snap --frames 5 --keys 3:pan:-2:0 "$T" "$tmp/pan_left.png"
check "a pan of -2, 0 is one frame of Left's drift" test "$(differ "$tmp/drift_left.png" "$tmp/pan_left.png")" = 0
snap --frames 5 --keys 2:up,3:space "$T" "$tmp/drift_up.png"
snap --frames 5 --keys 3:pan:0:3 "$T" "$tmp/pan_down.png"
check "a pan of 0, 3 is one frame of Up's drift (down on the screen)" \
  test "$(differ "$tmp/drift_up.png" "$tmp/pan_down.png")" = 0
snap --frames 4 --keys 2:wheel:4,3:wheel:-4 "$T" "$tmp/wheel_back.png"
snap --frames 4 "$T" "$tmp/f4.png"
check "four notches up, then four down, give the picture back" test "$(differ "$tmp/wheel_back.png" "$tmp/f4.png")" = 0
snap --frames 3 --keys 2:wheel:4 "$T" "$tmp/wheel4.png"
snap --frames 3 --keys 2:wheel:1,2:wheel:5,2:wheel:-2,2:kp+ "$T" "$tmp/wheel_key.png"
snap --frames 3 --keys 2:kp+ "$T" "$tmp/kp1.png"
check "four notches double the model" test "$(differ "$tmp/wheel4.png" "$tmp/f2.png")" != 0
check "the notches of a frame are one scale, beside its key" \
  test "$(differ "$tmp/wheel_key.png" "$tmp/kp1.png")" != 0
snap --frames 3 --keys 2:wheel:4,2:kp+ "$T" "$tmp/wheel4_key.png"
check "... the same as four at once" test "$(differ "$tmp/wheel_key.png" "$tmp/wheel4_key.png")" = 0
snap --frames 9 --keys 1:y,4:x,6:enter --threads 1 "$T" "$tmp/one.png"
snap --frames 9 --keys 1:y,4:x,6:enter --threads 7 "$T" "$tmp/seven.png"
STLVIEW_THREADS=3 "$stlsnap" --frames 9 --keys 1:y,4:x,6:enter "$T" "$tmp/three.png"
check "7 threads make the one thread's frame" test "$(differ "$tmp/one.png" "$tmp/seven.png")" = 0
check "... and so do STLVIEW_THREADS=3" test "$(differ "$tmp/one.png" "$tmp/three.png")" = 0
snap -- "$T" "$tmp/-dash.png"
check "-- ends the options" test -s "$tmp/-dash.png"

echo "== files during a frame: reload: and drop:"
R="2:x,3:drag:40:-15,5:pan:12:-6,6:x,7:wheel:-3"
head -c 1000 "$T" >"$tmp/cut.stl"
snap --frames 12 --keys "$R" "$T" "$tmp/kept.png"
snap --frames 12 --keys "$R,8:reload:$tmp/cut.stl" "$T" "$tmp/cut_kept.png"
check "a truncated version keeps the picture" test "$(differ "$tmp/kept.png" "$tmp/cut_kept.png")" = 0
check "... and prints one line naming the problem" test "$(tr -d '\r' <"$tmp/snap.out")" = \
  "$(printf '\nKept the shown model: %s holds 1000 bytes, not the 96884 of its 1936 facets' "$tmp/cut.stl")"
cp "$T" "$tmp/same.stl"
snap --frames 12 --keys "$R,8:reload:$tmp/same.stl" "$T" "$tmp/same.png"
check "the same bytes again keep the view" test "$(differ "$tmp/kept.png" "$tmp/same.png")" -lt 20
snap --frames 12 --keys "$R,8:116" "$T" "$tmp/f5.png"
check "F5 reads the shown file as reload: does" test "$(differ "$tmp/same.png" "$tmp/f5.png")" = 0
snap --frames 10 --keys "$R,9:drop:$L" "$T" "$tmp/dropped.png"
snap "$L" "$tmp/letter1.png"
check "a drop opens the file as the command line does" test "$(differ "$tmp/dropped.png" "$tmp/letter1.png")" = 0
snap --fit --frames 11 --keys "$R,9:drop:$L" "$T" "$tmp/dropped_fit.png"
snap --fit --frames 2 "$L" "$tmp/letter_fit2.png"
check "... fitted as the first model was, in depth order a frame later" \
  test "$(differ "$tmp/dropped_fit.png" "$tmp/letter_fit2.png")" = 0
snap --frames 12 --keys "$R,8:drop:$tmp/none.stl" "$T" "$tmp/drop_none.png"
check "a drop that cannot be opened keeps the picture" test "$(differ "$tmp/kept.png" "$tmp/drop_none.png")" = 0
check "... with the entry's message" test "$(tr -d '\r' <"$tmp/snap.out")" = "$(printf '\nUnable to Open FILE')"

echo "== writing the image"
mkdir -p "$tmp/w"
snap "$L" "$tmp/w/a.png"
check "a written image leaves nothing else in its folder" test "$(ls -A "$tmp/w")" = a.png
mkdir "$tmp/w/adir"
"$stlsnap" "$L" "$tmp/w/adir" >/dev/null 2>&1
rc=$?
check "a folder as the image: exit code 1" test "$rc" = 1
check "... and neither the folder nor a half-written file beside it" \
  test "$(ls -A "$tmp/w")" = "$(printf 'a.png\nadir')" -a -z "$(ls -A "$tmp/w/adir")"
cp "$tmp/w/a.png" "$tmp/w/old.png"
snap --keys 1:enter --frames 2 "$T" "$tmp/w/a.png"
check "a new image replaces the old one whole" test "$(differ "$tmp/w/a.png" "$tmp/w/old.png")" != 0
touch "$tmp/plain"
check "... with the permissions a new file gets" test "$(stat -c %a "$tmp/w/a.png")" = "$(stat -c %a "$tmp/plain")"

echo "== turns"
snap --turn x:5 --frames 2 "$T" "$tmp/t5.png"
snap --keys 1:x,6:x --frames 7 "$T" "$tmp/k5.png"
check "--turn x:5 shows the model as five frames of the x spin do" test "$(differ "$tmp/t5.png" "$tmp/k5.png")" = 0
snap --turn x:5,y:0 --turn z:0 --frames 2 "$T" "$tmp/t5b.png"
check "turns of no steps change nothing" test "$(differ "$tmp/t5.png" "$tmp/t5b.png")" = 0
snap --turn X:2,x:3 --frames 2 "$T" "$tmp/t23.png"
check "turns add up in order, axis names in any case" test "$(differ "$tmp/t5.png" "$tmp/t23.png")" = 0
snap --turn y:5 --frames 2 "$T" "$tmp/ty.png"
check "a turn about y is not one about x" test "$(differ "$tmp/t5.png" "$tmp/ty.png")" != 0

echo "== fit"
# The drawn box of a frame: "W H X Y" of its non-black pixels.
box() { convert "$1" -format '%@' info: 2>/dev/null | tr 'x+' '  '; }
# The fit scales about the origin, so an uneven model reaches one edge of
# the middle 80 % (columns 60..540, rows 45..405, give or take the truncation).
inside_80() { # image: its drawn box lies within that middle and reaches one of its edges
  set -- $(box "$1")
  [ "$#" = 4 ] || return 1
  x0=$3 y0=$4 x1=$(($3 + $1 - 1)) y1=$(($4 + $2 - 1))
  [ "$x0" -ge 59 ] && [ "$y0" -ge 44 ] && [ "$x1" -le 541 ] && [ "$y1" -le 406 ] &&
    { [ "$x0" -le 61 ] || [ "$y0" -le 46 ] || [ "$x1" -ge 539 ] || [ "$y1" -ge 404 ]; }
}
for scale in 0.001 1 1000000; do
  model letter 500 "$scale" "$tmp/s.stl"
  snap --fit --frames 2 "$tmp/s.stl" "$tmp/fit.png"
  check "--fit: a letter $scale units across reaches the middle 80 % of the window, no further ($(box "$tmp/fit.png"))" \
    inside_80 "$tmp/fit.png"
  snap --fit --turn x:30,y:7 --frames 2 "$tmp/s.stl" "$tmp/fit.png"
  check "... and turned ($(box "$tmp/fit.png"))" inside_80 "$tmp/fit.png"
done
snap --fit --frames 2 "$tmp/empty.stl" "$tmp/fitempty.png"
check "--fit of an empty model: a black frame" test "$(centroid "$tmp/fitempty.png")" = none

echo "== thumbnails"
view=$("$stlsnap" --help | sed -n 's/.*three-quarter view (--turn \([^)]*\)).*/\1/p')
check "the help names the thumbnail's view ($view)" test -n "$view"
snap --thumbnail 256 "$L" "$tmp/th.png"
check "a thumbnail is an 8-bit RGBA PNG" test "$(identify -format '%[channels] %z' "$tmp/th.png")" = "srgba 8"
set -- $(identify -format '%w %h' "$tmp/th.png")
check "... whose larger side is the size asked for ($1 x $2)" test "$1" = 256 -o "$2" = 256
check "... no larger than that" test "$1" -le 256 -a "$2" -le 256
alphas=$(convert "$tmp/th.png" -alpha extract -format '%[fx:minima*255] %[fx:maxima*255]' info:)
check "... transparent where nothing was drawn, opaque where it was ($alphas)" test "$alphas" = "0 255"
snap --thumbnail 1024 "$L" "$tmp/th1024.png"
snap --fit --turn "$view" --frames 2 "$L" "$tmp/frame2.png"
convert "$tmp/frame2.png" -trim +repage "$tmp/crop.png"
convert "$tmp/th1024.png" -background black -alpha remove -alpha off "$tmp/th_black.png"
check "unscaled, it is frame 2 of --fit --turn $view, cropped" test "$(differ "$tmp/th_black.png" "$tmp/crop.png")" = 0
check "... and fully opaque exactly on the drawn pixels" test "$(convert "$tmp/th1024.png" -alpha extract \
  -threshold 99% "$tmp/crop.png" -colorspace gray -threshold 0 -compose difference -composite -format '%[fx:maxima]' info:)" = 0
snap --thumbnail 64 --turn y:20 "$L" "$tmp/th_y.png"
snap --thumbnail 64 "$L" "$tmp/th_64.png"
check "--turn replaces the thumbnail's view" test "$(differ "$tmp/th_y.png" "$tmp/th_64.png")" != 0
# Thumbnails are two-sided. Cubes of whole coordinates (so that a facet's
# vertices in either order give the same depth and the opposite facing, to
# the bit): well wound, with four of its twelve facets wound the wrong way,
# and well wound with every face but the bottom cut into 4 x 4 squares, so
# that the bottom's two facets, facing away, are the largest.
cube() { # out.stl fine|coarse, then the facets to wind the wrong way
  python3 - "$@" <<'PY'
import struct, sys
axes = {"x": (1, 0, 0), "y": (0, 1, 0), "z": (0, 0, 1)}
# Each face: its normal and two edges u, v with u x v = normal, so c +- u +- v run counter-clockwise outside.
faces = [("x", 1, "y", "z"), ("x", -1, "z", "y"), ("y", 1, "z", "x"), ("y", -1, "x", "z"), ("z", 1, "x", "y"),
         ("z", -1, "y", "x")]
wrong = {int(i) for i in sys.argv[3:]}
facets = []
for axis, sign, u, v in faces:
    cuts = 4 if sys.argv[2] == "fine" and (axis, sign) != ("y", -1) else 1
    def corner(a, b):  # a, b in 0..cuts across the face
        return [sign * 10 * axes[axis][k] + (20 * a // cuts - 10) * axes[u][k] + (20 * b // cuts - 10) * axes[v][k]
                for k in range(3)]
    for i in range(cuts):
        for j in range(cuts):
            c = [corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)]
            for tri in ((c[0], c[1], c[2]), (c[0], c[2], c[3])):
                if len(facets) in wrong:
                    tri = (tri[0], tri[2], tri[1])
                facets.append([sign * axes[axis][k] for k in range(3)] + [x for p in tri for x in p])
out = bytearray(80) + struct.pack("<I", len(facets))
for f in facets:
    out += struct.pack("<12fH", *f, 0)
open(sys.argv[1], "wb").write(out)
PY
}
cube "$tmp/cube_good.stl" coarse
cube "$tmp/cube_bad.stl" coarse 1 4 7 10
cube "$tmp/cube_fine.stl" fine
drawn() { convert "$1" -colorspace gray -threshold 0 -format '%[fx:int(mean*w*h+0.5)]' info:; }
alpha_differs() { # a.png b.png -> pixels whose alpha differs
  convert "$1" -alpha extract "$tmp/a1.png" && convert "$2" -alpha extract "$tmp/a2.png" && differ "$tmp/a1.png" "$tmp/a2.png"
}
snap --fit --turn "$view" --frames 2 "$tmp/cube_good.stl" "$tmp/cube_good_frame.png"
snap --fit --turn "$view" --frames 2 "$tmp/cube_bad.stl" "$tmp/cube_bad_frame.png"
good=$(drawn "$tmp/cube_good_frame.png") bad=$(drawn "$tmp/cube_bad_frame.png")
check "a cube with facets wound the wrong way: culling leaves holes in its settled frame ($bad of $good pixels)" \
  test "$bad" -lt $((good - 1000))
for size in 1024 64; do
  snap --thumbnail $size "$tmp/cube_good.stl" "$tmp/cube_good.png"
  snap --thumbnail $size "$tmp/cube_bad.stl" "$tmp/cube_bad.png"
  check "... but its $size thumbnail has none: it covers every pixel the well-wound cube's does, no more" \
    test "$(alpha_differs "$tmp/cube_good.png" "$tmp/cube_bad.png")" = 0
done
# Well-wound closed meshes: a convex one is unchanged, even where a facet
# facing away is larger than any facing the eye (the grey scale stays the
# frame's); a torus, which hides parts of itself, changes only where one of
# its outlines passes in front of another (back faces peek out by a pixel).
for m in sphere torus cube_fine; do
  case $m in sphere) model sphere 800 60 "$tmp/$m.stl"; most=0 ;; *) most=1 ;; esac
  snap --thumbnail 1024 "$tmp/$m.stl" "$tmp/th_$m.png"
  snap --fit --turn "$view" --frames 2 "$tmp/$m.stl" "$tmp/f_$m.png"
  convert "$tmp/f_$m.png" -trim +repage "$tmp/fc_$m.png"
  convert "$tmp/th_$m.png" -background black -alpha remove -alpha off "$tmp/thb_$m.png"
  changed=$(differ "$tmp/thb_$m.png" "$tmp/fc_$m.png")
  drawn=$(drawn "$tmp/fc_$m.png")
  check "a well-wound $m's thumbnail is its culled frame but for $changed of $drawn pixels (at most $most %)" \
    test -n "$changed" -a $((changed * 100)) -le $((most * drawn))
done
# One facet, clockwise seen from the eye in the thumbnail's view too: culling hides it.
python3 -c 'import struct, sys; sys.stdout.buffer.write(bytes(80) + struct.pack("<I12fH", 1, 0, 0, -1,
  0, 0, 0, 0, 40, 0, 30, 0, 0, 0))' >"$tmp/back.stl"
snap --fit --turn "$view" --frames 2 "$tmp/back.stl" "$tmp/back_frame.png"
check "a lone facet facing away: culling hides it in the settled frame" test "$(centroid "$tmp/back_frame.png")" = none
snap --thumbnail 64 "$tmp/back.stl" "$tmp/back.png"
check "... but its thumbnail shows it, as with culling off" \
  test "$(identify -format '%[fx:maxima.a]' "$tmp/back.png")" = 1 -a "$(identify -format '%w' "$tmp/back.png")" -gt 16
snap --thumbnail 16 "$tmp/empty.stl" "$tmp/th_empty.png"
check "nothing to draw: one transparent pixel" \
  test "$(identify -format '%w %h %[fx:maxima.a]' "$tmp/th_empty.png")" = "1 1 0"

exit $status
