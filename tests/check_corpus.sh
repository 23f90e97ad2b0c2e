#!/bin/sh
# check_corpus.sh DIR [BUILD]: every text STL file under DIR, as the loader
# reads it, against admesh's reading of it (`admesh -c -b OUT IN` writes the
# binary form of a well-formed text file value for value): the same facet
# count and the same 48 bytes of every facet. Run by hand on a folder of real
# files; nothing in the test suite depends on one.
set -u
dir=${1:?usage: check_corpus.sh DIR [BUILD]}
build=${2:-$(dirname "$0")/../build/linux}
dump=$build/tests/load_dump
[ -x "$dump" ] || { echo "FAIL: $dump is not built"; exit 1; }
command -v admesh >/dev/null || { echo "FAIL: admesh is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
texts=0 same=0 differ=0 unchecked=0
# Facet records without the 80-byte header, the attribute bytes zeroed.
records() {
    tail -c +81 "$1" | od -An -v -tx1 -w50 | awk 'NR == 1 { print; next } { $49 = "00"; $50 = "00"; print }'
}
find "$dir" -type f | sort >"$work/files"
while IFS= read -r f; do
    line=$("$dump" "$f" "$work/ours.stl" 2>/dev/null) || { echo "FAIL: cannot load $f"; differ=$((differ + 1)); continue; }
    set -- $line
    [ "$1" = text ] || continue
    texts=$((texts + 1))
    if ! admesh -c -b "$work/ref.stl" "$f" >/dev/null 2>&1 || [ ! -s "$work/ref.stl" ]; then
        echo "note: admesh cannot read $f (we read $2 facets)"
        unchecked=$((unchecked + 1))
        rm -f "$work/ref.stl"
        continue
    fi
    if records "$work/ours.stl" >"$work/a" && records "$work/ref.stl" >"$work/b" && cmp -s "$work/a" "$work/b"; then
        same=$((same + 1))
        echo "ok:   $2 facets: $f"
    else
        differ=$((differ + 1))
        theirs=$(od -An -tu4 -j80 -N4 "$work/ref.stl" | tr -d ' ')
        echo "FAIL: $f: $2 facets, admesh $theirs; first difference: $(diff "$work/a" "$work/b" | sed -n 2p | cut -c1-60)"
    fi
    rm -f "$work/ref.stl"
done <"$work/files"
echo "$texts text files: $same the same as admesh, $differ different, $unchecked admesh could not read"
[ "$differ" = 0 ]
