#!/bin/sh
# stlsnap.exe's batch under Wine against the Linux one: the same pictures
# (PPM byte for byte, PNG pixel for pixel), the same failure lines and exit
# codes for a folder of nested, bad and missing models (a name in other
# scripts among them), --from lists and --update; the file managers' cache is refused, as it is Linux's. Needs no
# X screen.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
wine_program tools/stlsnap.exe
need "$stlsnap" "$make_stl"

. "$STLVIEW_SOURCE/tests/e2e/batch_models.sh"

# Wine hands UTF-8 arguments on as such only in a UTF-8 locale.
export LC_ALL=C.UTF-8
lib=$tmp/lib
batch_library "$lib" "ünï €.stl"
printf 'lib/a.stl\r\nlib/with space\r\n' >"$tmp/list"

# Both programs from $tmp, so that the names in their lines are the same.
both() { # stlsnap-arguments... (outputs into L and W) -> lrc, wrc; lines in l.err and w.err sorted, CRs dropped
  rm -rf "$tmp/L" "$tmp/W"
  (cd "$tmp" && "$stlsnap" --out L "$@") </dev/null >/dev/null 2>"$tmp/l.raw"
  lrc=$?
  (cd "$tmp" && "$run" "$exe" --out W "$@") </dev/null >/dev/null 2>"$tmp/w.raw"
  wrc=$?
  sed 's/\r$//; s/, [0-9.]* s$//' "$tmp/l.raw" | sort >"$tmp/l.err"
  sed 's/\r$//; s/, [0-9.]* s$//' "$tmp/w.raw" | sort >"$tmp/w.err"
}

# Every picture of L has its twin in W and no other file is in either.
same_pictures() { # ext
  lf=$( (cd "$tmp/L" 2>/dev/null && find . -type f | sort))
  wf=$( (cd "$tmp/W" 2>/dev/null && find . -type f | sort))
  [ -n "$lf" ] && [ "$lf" = "$wf" ] || { echo "files: [$lf] and [$wf]"; return 1; }
  echo "$lf" | while read -r f; do
    if [ "$1" = ppm ]; then
      cmp -s "$tmp/L/$f" "$tmp/W/$f" || { echo "$f differs"; return 1; }
    else
      convert "$tmp/L/$f" -depth 8 rgba:"$tmp/l.rgba" && convert "$tmp/W/$f" -depth 8 rgba:"$tmp/w.rgba" &&
        cmp -s "$tmp/l.rgba" "$tmp/w.rgba" || { echo "$f differs"; return 1; }
    fi
  done
}

same_run() { # description ext stlsnap-arguments...
  what=$1 ext=$2; shift 2
  both "$@"
  check "$what: the same exit code ($lrc, $wrc)" test "$lrc" = "$wrc"
  check "$what: the same lines" cmp -s "$tmp/l.err" "$tmp/w.err"
  check "$what: the same pictures" same_pictures "$ext"
}

same_run "a folder of nested and bad models, a missing name, a folder without models" ppm \
  --format ppm lib nomodels missing.stl
same_run "thumbnails on 3 workers" png --thumbnail 64 --threads 3 lib
same_run "frames with keys, from a list of CRLF lines" png --frames 3 --keys 1:x,3:kp+ --from list
both --format ppm lib
(cd "$tmp" && "$run" "$exe" --update --format ppm --out W lib) </dev/null >/dev/null 2>"$tmp/w.raw"
check "--update skips the pictures just written" grep -q '^stlsnap: 0 written, 3 skipped, 3 failed' "$tmp/w.raw"
(cd "$tmp" && "$run" "$exe" --cache-thumbnails lib) </dev/null >/dev/null 2>"$tmp/w.raw"
wrc=$?
check "--cache-thumbnails is refused with exit code 2 (got $wrc)" sh -c "[ $wrc = 2 ] && grep -q 'cache of Linux' '$tmp/w.raw'"
exit $status
