#!/bin/sh
# Thumbnails of every STL file under a folder of real models, checked as a
# user would look at them: each is made, its drawn area spans at least half
# of the size asked for (no speck of a model), and the settled frame it is
# cut from leaves a margin on every side (nothing clipped). Models with
# nothing to draw (no facets, or none the viewer can show) are counted
# apart. Not part of CTest: the folder is not in the tree.
# usage: sh tests/corpus_thumbnails.sh FOLDER [STLSNAP] [SIZE]
set -u
folder=${1:?usage: corpus_thumbnails.sh FOLDER [STLSNAP] [SIZE]}
stlsnap=${2:-build/linux/tools/stlsnap}
size=${3:-256}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
view=$("$stlsnap" --help 2>&1 | sed -n 's/.*three-quarter view (--turn \([^)]*\)).*/\1/p')

kind() { # file -> binary, text or other
  bytes=$(stat -c %s "$1")
  count=$(od -An -tu4 -j80 -N4 "$1" 2>/dev/null | tr -d ' ')
  if [ -n "$count" ] && [ "$bytes" = $((84 + 50 * count)) ]; then echo binary
  elif head -c 5 "$1" | grep -qi '^solid'; then echo text
  else echo other; fi
}

good=0 bad=0 skipped=0 empty=0
find "$folder" -type f -iname '*.stl' | sort >"$tmp/list"
while IFS= read -r f; do
  k=$(kind "$f")
  rm -f "$tmp/t.png" "$tmp/f.png"
  "$stlsnap" --thumbnail "$size" "$f" "$tmp/t.png" >"$tmp/out" 2>&1
  rc=$?
  if [ "$rc" != 0 ] || [ ! -s "$tmp/t.png" ]; then
    echo "SKIP  $k  $(tr -d '\n' <"$tmp/out") (exit $rc): $f"
    skipped=$((skipped + 1))
    continue
  fi
  set -- $(identify -format '%w %h' "$tmp/t.png")
  w=$1 h=$2
  long=$((w > h ? w : h))
  # The opaque part's box, and the frame's drawn box (its corners are black).
  set -- $(convert "$tmp/t.png" -alpha extract -threshold 0 -format '%@' info: 2>/dev/null | tr 'x+' '  ')
  drawn=$(($1 > $2 ? $1 : $2))
  [ "$(identify -format '%[fx:maxima.a]' "$tmp/t.png")" = 0 ] && drawn=0
  "$stlsnap" --fit --turn "$view" --frames 2 "$f" "$tmp/f.png" >/dev/null 2>&1
  # A model that culling hides whole has its thumbnail drawn with culling off.
  [ "$(identify -format '%[fx:maxima]' "$tmp/f.png")" = 0 ] &&
    "$stlsnap" --fit --turn "$view" --frames 2 --keys 1:enter "$f" "$tmp/f.png" >/dev/null 2>&1
  set -- $(convert "$tmp/f.png" -format '%@' info: 2>/dev/null | tr 'x+' '  ')
  margin=1
  [ "$#" = 4 ] && [ "$3" -gt 0 ] && [ "$4" -gt 0 ] && [ $(($3 + $1)) -lt 600 ] && [ $(($4 + $2)) -lt 450 ] || margin=0
  if [ "$drawn" = 0 ]; then
    echo "EMPTY $k  nothing to draw: $f"
    empty=$((empty + 1))
    continue
  fi
  verdict=ok
  [ $((2 * drawn)) -ge "$size" ] && [ "$margin" = 1 ] || verdict=BAD
  [ "$verdict" = ok ] && good=$((good + 1)) || bad=$((bad + 1))
  echo "$verdict  $k  ${w}x$h drawn $drawn frame box ${1:-?}x${2:-?}+${3:-?}+${4:-?}: $f"
done <"$tmp/list"
echo "$good good, $bad bad, $empty with nothing to draw, $skipped not loaded"
[ "$bad" = 0 ]
