#!/bin/sh
# Reference pictures: stlsnap's frames of a few generated models and key
# scripts, compared pixel for pixel with tests/golden/*.png. The letter F has
# no mirror or rotational symmetry, so a flipped or mirrored frame fails; the
# frames with culling off hold negative grey levels, which pack to colours
# whose red and blue differ, so a red/blue swap fails.
#
# After a deliberate change to the picture, regenerate the references with
#   STLVIEW_REGENERATE_GOLDEN=1 ctest --test-dir build/linux -R golden
# and look at every changed PNG before committing it.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
need "$stlsnap" "$make_stl"
golden=$STLVIEW_SOURCE/tests/golden
regenerate=${STLVIEW_REGENERATE_GOLDEN:-0}

model letter 500 80 "$tmp/letter.stl"
model torus 2000 60 "$tmp/torus.stl"
model sphere 800 60 "$tmp/sphere.stl"

# name model stlsnap-options
cases='
letter_front         letter --frames 2
letter_turned        letter --frames 73 --keys 1:x,2:y,70:x,71:y
letter_turned_nocull letter --frames 73 --keys 1:x,2:y,70:x,71:y,72:enter
letter_zoom_minus1   letter --frames 4 --keys 1:kp-,2:kp-
torus_tilted_zoom2   torus --frames 19 --keys 1:x,16:x,17:kp+
sphere_drift_spin    sphere --frames 15 --keys 1:z,2:left,3:down,12:space,13:z
'

echo "$cases" | while read -r name shape options; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086 # the options are words
  if ! "$stlsnap" $options "$tmp/$shape.stl" "$tmp/$name.png"; then
    echo "FAIL: $name: stlsnap $options failed"
    echo 1 >"$tmp/failed"
    continue
  fi
  if [ "$regenerate" = 1 ]; then
    cp "$tmp/$name.png" "$golden/$name.png" && echo "wrote $golden/$name.png"
    continue
  fi
  if [ ! -f "$golden/$name.png" ]; then
    echo "FAIL: $name: no reference $golden/$name.png"
    echo 1 >"$tmp/failed"
    continue
  fi
  ae=$(differ "$tmp/$name.png" "$golden/$name.png")
  if [ "$ae" = 0 ]; then
    echo "ok:   $name ($options) equals its reference"
  else
    echo "FAIL: $name ($options): $ae pixels differ from $golden/$name.png"
    echo 1 >"$tmp/failed"
  fi
done
[ -f "$tmp/failed" ] && status=1

# The references must keep the properties that make them catch faults.
ref=$golden
[ "$regenerate" = 1 ] && ref=$tmp
for name in letter_front letter_turned letter_zoom_minus1; do
  convert "$ref/$name.png" -flop "$tmp/flop.png"
  convert "$ref/$name.png" -flip "$tmp/flip.png"
  convert "$ref/$name.png" -rotate 180 "$tmp/turn.png"
  check "$name differs from its mirror, its flip and its half turn" \
    test "$(differ "$ref/$name.png" "$tmp/flop.png")" != 0 -a \
         "$(differ "$ref/$name.png" "$tmp/flip.png")" != 0 -a \
         "$(differ "$ref/$name.png" "$tmp/turn.png")" != 0
done
n=$(not_grey "$ref/letter_turned_nocull.png")
check "letter_turned_nocull has $n pixels that are not grey" test "$n" -gt 100
check "... and its culled twin none" test "$(not_grey "$ref/letter_turned.png")" = 0
check "torus_tilted_zoom2 and sphere_drift_spin show their models" \
  test "$(centroid "$ref/torus_tilted_zoom2.png")" != none -a "$(centroid "$ref/sphere_drift_spin.png")" != none

exit $status
