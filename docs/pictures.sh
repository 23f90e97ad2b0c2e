#!/bin/sh
# Remakes the README's pictures with stlsnap: a frame and a thumbnail of a
# generated torus, a turntable of the generated letter, and a thumbnail of
# the Utah teapot when an STL of it is given (the teapot stands with z up).
#   sh docs/pictures.sh [TEAPOT.stl]
# STLVIEW_BUILD names the Linux build (default build/linux).
set -eu
cd "$(dirname "$0")/.."
build=${STLVIEW_BUILD:-build/linux}
stlsnap=$build/tools/stlsnap
make_stl=$build/tools/make_stl
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$make_stl" torus 4000 "$tmp/torus.stl" 100
"$make_stl" letter 500 "$tmp/letter.stl" 80
"$stlsnap" --fit --turn x:12,y:8 --frames 2 "$tmp/torus.stl" docs/torus-frame.png
"$stlsnap" --thumbnail 128 "$tmp/torus.stl" docs/torus-thumbnail.png
"$stlsnap" --turntable 60 --thumbnail 128 --background 303030 "$tmp/letter.stl" docs/letter-turntable.gif
if [ $# -gt 0 ]; then
  "$stlsnap" --thumbnail 128 --turn x:90,x:8,y:20 "$1" docs/teapot-thumbnail.png
fi
# The same pixels, packed tighter than stlsnap's fast pass, where ImageMagick is at hand.
if command -v convert >/dev/null; then
  for png in docs/*.png; do
    convert "$png" -define png:compression-level=9 -define png:compression-filter=5 "$tmp/packed.png" &&
      mv "$tmp/packed.png" "$png"
  done
fi
ls -l docs/*.png docs/*.gif
