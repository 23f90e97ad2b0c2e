#!/bin/sh
# make_stl as a process: usage and exit code 2 on bad arguments, files of
# 84 + 50 x count bytes whose count field holds the generated count, and with
# --text a text file of as many facets.
set -u
: "${STLVIEW_BUILD:?}"
make_stl="$STLVIEW_BUILD/tools/make_stl"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for args in "" "cube" "cube 12" "cone 12 $work/x.stl" "cube 0 $work/x.stl" "cube -3 $work/x.stl" \
    "cube 12x $work/x.stl" "cube 2147483648 $work/x.stl" "cube 12 $work/x.stl extra" \
    "--text" "--text cube 12" "--binary cube 12 $work/x.stl" "--text=1 cube 12 $work/x.stl"; do
    # shellcheck disable=SC2086
    "$make_stl" $args >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" = 2 ] || fail "make_stl $args: exit code $rc, want 2"
    [ "$(tail -n 1 "$work/err")" = "Try 'make_stl --help'." ] && [ "$(wc -l <"$work/err")" = 2 ] ||
        fail "make_stl $args: no short error on stderr"
    [ -s "$work/out" ] && fail "make_stl $args: wrote to stdout"
    [ -e "$work/x.stl" ] && fail "make_stl $args: wrote a file"
done

"$make_stl" cube 12 "$work/no/such/dir/x.stl" 2>/dev/null
[ $? = 1 ] || fail "make_stl into a missing directory: want exit code 1"

# shape, facets asked for, facets made
for row in "cube 4800 4800" "sphere 1000 960" "torus 4800 4900" "letter 52 52" "letter 1 52"; do
    set -- $row
    "$make_stl" "$1" "$2" "$work/m.stl" || fail "make_stl $1 $2: exit code $?"
    size=$(wc -c <"$work/m.stl")
    [ "$size" = $((84 + 50 * $3)) ] || fail "make_stl $1 $2: $size bytes, want $((84 + 50 * $3))"
    count=$(od -An -tu4 -j80 -N4 "$work/m.stl" | tr -d ' ')
    [ "$count" = "$3" ] || fail "make_stl $1 $2: count field $count, want $3"
done

# --text: a solid of as many facets, each value with 9 significant digits.
"$make_stl" --text sphere 1000 "$work/t.stl" 2 || fail "make_stl --text: exit code $?"
[ "$(head -n 1 "$work/t.stl")" = "solid stlgen" ] || fail "make_stl --text: first line $(head -n 1 "$work/t.stl")"
[ "$(tail -n 1 "$work/t.stl")" = "endsolid stlgen" ] || fail "make_stl --text: last line $(tail -n 1 "$work/t.stl")"
facets=$(grep -c '^  endfacet$' "$work/t.stl")
[ "$facets" = 960 ] || fail "make_stl --text sphere 1000: $facets facets, want 960"
bad=$(grep '^      vertex' "$work/t.stl" | grep -cv '^      vertex\( -\{0,1\}[0-9]\.[0-9]\{8\}e[-+][0-9][0-9]\)\{3\}$')
[ "$bad" = 0 ] || fail "make_stl --text: $bad vertex lines not of three 9-digit values"

# SCALE multiplies every vertex coordinate, and leaves the normals alone.
"$make_stl" cube 12 "$work/one.stl" && "$make_stl" cube 12 "$work/big.stl" 80 || fail "make_stl with a scale"
one=$(od -An -tf4 -j84 -N48 "$work/one.stl" | xargs)
big=$(od -An -tf4 -j84 -N48 "$work/big.stl" | xargs)
want=$(echo "$one" | awk '{ for (i = 1; i <= NF; i++) printf "%s%g", (i > 1 ? " " : ""), (i > 3 ? $i * 80 : $i) }')
got=$(echo "$big" | awk '{ for (i = 1; i <= NF; i++) printf "%s%g", (i > 1 ? " " : ""), $i }')
[ "$got" = "$want" ] || fail "make_stl scale 80: first record $got, want $want"
for bad in 0 x 1e40 nan; do
    "$make_stl" cube 12 "$work/s.stl" "$bad" 2>/dev/null
    [ $? = 2 ] || fail "make_stl with scale $bad: want exit code 2"
done

if [ "$failures" != 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all make_stl checks passed"
