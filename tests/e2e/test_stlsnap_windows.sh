#!/bin/sh
# stlsnap.exe under Wine against the Linux stlsnap: PPM byte for byte, PNG
# pixel for pixel (the same colour type, every RGBA value) and GIF frame for
# frame (decoded by Pillow, with the loop and delays) on models and
# options of each kind; wildcards in its arguments; a finished file replaces
# the old one and leaves nothing beside it; a path it cannot write is
# refused as on Linux, and so are a missing model and a bad option. Needs no
# X screen.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
wine_program tools/stlsnap.exe
need "$stlsnap" "$make_stl"

model letter 500 80 "$tmp/letter.stl"
model torus 3000 100 "$tmp/torus.stl"
model sphere 800 60 "$tmp/sphere.stl"
"$make_stl" --text cube 12 "$tmp/cube.stl" 90 || { echo "FAIL: make_stl --text"; exit 1; }

winsnap() { # stlsnap.exe's arguments -> its exit code in rc, its outputs without CR
  "$run" "$exe" "$@" </dev/null >"$tmp/w.out" 2>"$tmp/w.err"
  rc=$?
  sed -i 's/\r$//' "$tmp/w.out" "$tmp/w.err"
}

# PNG: the colour type from the header, then every pixel as RGBA.
pixels() { # png raw -> the header's line
  convert "$1" -depth 8 "rgba:$2" 2>/dev/null
  file -b "$1" | sed 's/^PNG image data, //; s/, non-interlaced$//'
}

# One case: both programs write the same picture from the same options.
same() { # description ext stlsnap-options... (the model last)
  d=$1 ext=$2; shift 2
  rm -f "$tmp/l.$ext" "$tmp/w.$ext"
  "$stlsnap" "$@" "$tmp/l.$ext" >/dev/null 2>&1 || { fail "$d: the Linux stlsnap fails"; return; }
  winsnap "$@" "$tmp/w.$ext"
  [ "$rc" = 0 ] && [ -s "$tmp/w.$ext" ] || { fail "$d: stlsnap.exe writes nothing ($(cat "$tmp/w.err"))"; return; }
  if [ "$ext" = ppm ]; then
    check "$d: the PPM files are the same bytes" cmp -s "$tmp/l.$ext" "$tmp/w.$ext"
  else
    lh=$(pixels "$tmp/l.png" "$tmp/l.rgba")
    wh=$(pixels "$tmp/w.png" "$tmp/w.rgba")
    check "$d: the same PNG ($wh) and the same pixels" sh -c \
      "[ '$lh' = '$wh' ] && [ -s '$tmp/l.rgba' ] && cmp -s '$tmp/l.rgba' '$tmp/w.rgba'"
  fi
}

echo "== pictures"
same "frame 1 of the letter" ppm "$tmp/letter.stl"
same "frame 1 of the letter" png "$tmp/letter.stl"
same "frame 40 of the torus, keys spinning and drifting" png --frames 40 --keys 2:x,5:y,9:left,20:kp+,30:enter "$tmp/torus.stl"
same "the same as PPM on 3 workers" ppm --frames 40 --keys 2:x,5:y,9:left,20:kp+,30:enter --threads 3 "$tmp/torus.stl"
same "a turned, fitted sphere" png --turn x:7,z:20 --fit --frames 3 "$tmp/sphere.stl"
same "a fitted text cube on 5 workers" ppm --fit --threads 5 "$tmp/cube.stl"
same "the torus's thumbnail 256" png --thumbnail 256 "$tmp/torus.stl"
same "the letter's thumbnail 16, turned" png --thumbnail 16 --turn y:30 "$tmp/letter.stl"
same "the text cube's thumbnail 100 on 2 workers" png --thumbnail 100 --threads 2 "$tmp/cube.stl"
# A frame that the thumbnail shows on a black surround would still match if
# both ignored alpha: the thumbnail's corners are transparent in both.
convert "$tmp/w.png" -format '%[fx:int(255*p{0,0}.a)]' info: >"$tmp/alpha" 2>/dev/null
check "the thumbnail's corner is transparent" test "$(cat "$tmp/alpha")" = 0
# GIF: every decoded frame's RGB bytes, and the loop and delays as Pillow reads them.
same_gif() { # description stlsnap-options... (the model last)
  d=$1; shift
  rm -f "$tmp/l.gif" "$tmp/w.gif"
  "$stlsnap" "$@" "$tmp/l.gif" >/dev/null 2>&1 || { fail "$d: the Linux stlsnap fails"; return; }
  winsnap "$@" "$tmp/w.gif"
  [ "$rc" = 0 ] && [ -s "$tmp/w.gif" ] || { fail "$d: stlsnap.exe writes nothing ($(cat "$tmp/w.err"))"; return; }
  $py "$frames_py" raw "$tmp/l.gif" "$tmp/l.raw" && $py "$frames_py" raw "$tmp/w.gif" "$tmp/w.raw"
  li=$($py "$frames_py" info "$tmp/l.gif")
  wi=$($py "$frames_py" info "$tmp/w.gif")
  check "$d: the same frames ($wi: size, frames, loop, ms)" sh -c \
    "[ '$li' = '$wi' ] && [ -s '$tmp/l.raw' ] && cmp -s '$tmp/l.raw' '$tmp/w.raw'"
}
frames_py=$STLVIEW_SOURCE/tests/e2e/gif_frames.py
py=python3
$py -c 'import PIL' 2>/dev/null || py=/usr/bin/python3
same_gif "the torus's turntable of 12 frames on 3 workers" --turntable 12 --threads 3 "$tmp/torus.stl"
same_gif "the letter's turntable of 4, scaled to 48 on 3366cc (a palette a frame)" --turntable 4 --thumbnail 48 \
  --background 3366cc "$tmp/letter.stl"

echo "== files"
mkdir "$tmp/glob"
cp "$tmp/letter.stl" "$tmp/glob/only-model.stl"
"$stlsnap" "$tmp/letter.stl" "$tmp/l.ppm"
(cd "$tmp/glob" && "$run" "$exe" 'only-*.stl' out.ppm </dev/null >/dev/null 2>&1)
check "a wildcard in the model's name is expanded" cmp -s "$tmp/glob/out.ppm" "$tmp/l.ppm"
printf 'old' >"$tmp/glob/out.ppm"
(cd "$tmp/glob" && "$run" "$exe" only-model.stl out.ppm </dev/null >/dev/null 2>&1)
check "a new picture replaces the old file" cmp -s "$tmp/glob/out.ppm" "$tmp/l.ppm"
check "nothing is left beside it" test "$(ls "$tmp/glob" | tr '\n' ' ')" = "only-model.stl out.ppm "
winsnap "$tmp/letter.stl" "$tmp/nodir/o.png"
check "a folder that does not exist: exit code 1 (got $rc), nothing on standard output" \
  test "$rc" = 1 -a ! -s "$tmp/w.out"
check "... the reason on standard error as on Linux" \
  grep -q "^stlsnap: cannot write $tmp/nodir/o.png" "$tmp/w.err"

echo "== messages"
# A model that cannot be read: the entry's one line on standard output, exit
# 0, as the Linux stlsnap says it (Wine's console ends lines with CR LF).
"$stlsnap" "$tmp/missing.stl" "$tmp/m.png" >"$tmp/l.out" 2>/dev/null
winsnap "$tmp/missing.stl" "$tmp/m.png"
check "a missing model: the same message, exit code 0 (got $rc), no picture" sh -c \
  "[ '$rc' = 0 ] && [ -s '$tmp/l.out' ] && cmp -s '$tmp/l.out' '$tmp/w.out' && [ ! -e '$tmp/m.png' ]"
winsnap --frames 0 "$tmp/letter.stl" "$tmp/m.png"
check "a bad option: exit code 2 (got $rc), the reason on standard error" sh -c \
  "[ '$rc' = 2 ] && grep -q '^stlsnap: bad frame count' '$tmp/w.err' && [ ! -e '$tmp/m.png' ]"
exit $status
