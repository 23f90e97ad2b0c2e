#!/bin/sh
# The three programs' command lines as processes, natively and the .exe files
# under Wine: --help (on standard output, exit 0; the same text in both
# builds), --version, "--" and a model named like an option, and each kind
# of refusal (one line with the reason, then "Try 'PROGRAM --help'." on
# standard error, exit 2). No case opens a window: every model given is
# refused with its one line.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
stlview=$build/viewer/stlview
need "$stlview" "$stlsnap" "$make_stl"
wbuild=${STLVIEW_WINDOWS_BUILD:-}

# A model that every program refuses, by its count: the message names the
# file that was opened.
negative() { { head -c 80 /dev/zero; printf '\377\377\377\377'; } >"$1"; }
cd "$tmp" || exit 1
negative "$tmp/--help"
negative "$tmp/-"
negative "$tmp/m.stl"
nl='
'
refused="${nl}Unable to allocate Memory for -1 Facets"
usage="${nl}Usage: Input a STL file"

# run PROGRAM ARGS...: exit code in rc, outputs in out and err (CR LF as LF).
run() {
  p=$1; shift
  case "$mode" in
  native) "$(native_path "$p")" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null ;;
  wine) "$wbuild/wine-run.sh" "$(wine_path "$p")" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null ;;
  esac
  rc=$?
  sed -i 's/\r$//' "$tmp/out" "$tmp/err"
  # The Windows runtime writes stlview's messages' leading "\n" as CR LF.
  sed -i 's/^\r//' "$tmp/out"
}
native_path() { case "$1" in stlview) echo "$stlview" ;; stlsnap) echo "$stlsnap" ;; make_stl) echo "$make_stl" ;; esac; }
wine_path() { case "$1" in stlview) echo "$wbuild/viewer/stlview.exe" ;; *) echo "$wbuild/tools/$1.exe" ;; esac; }

# expect DESCRIPTION CODE STDOUT STDERR PROGRAM ARGS...: the outputs exactly.
expect() {
  d=$1 code=$2 want_out=$3 want_err=$4
  shift 4
  run "$@"
  if [ "$rc" = "$code" ] && [ "$(cat "$tmp/out")" = "$want_out" ] && [ "$(cat "$tmp/err")" = "$want_err" ]; then
    ok "$mode: $d"
  else
    fail "$mode: $d: exit $rc (want $code), stdout \"$(cat "$tmp/out")\", stderr \"$(cat "$tmp/err")\""
  fi
}

# refuses DESCRIPTION REASON PROGRAM ARGS...: the short error, exit 2, nothing on standard output.
refuses() {
  d=$1 why=$2 p=$3
  shift 2
  expect "$d" 2 "" "$p: $why${nl}Try '$p --help'." "$@"
}

# helps PROGRAM ARGS...: the help on standard output, exit 0, as the native build's.
helps() {
  run "$@"
  p=$1
  first=$(head -n 1 "$tmp/out")
  case "$first" in "Usage: $p "*) good=1 ;; *) good=0 ;; esac
  if [ "$mode" = native ]; then cp "$tmp/out" "$tmp/help.$p"; fi
  if [ "$rc" = 0 ] && [ "$good" = 1 ] && [ ! -s "$tmp/err" ] && cmp -s "$tmp/out" "$tmp/help.$p" &&
     grep -q '^  --help  *show this help and exit$' "$tmp/out" && grep -q '^  --  ' "$tmp/out"; then
    ok "$mode: $* prints the help ($first)"
  else
    fail "$mode: $*: exit $rc, first line \"$first\", stderr \"$(cat "$tmp/err")\""
  fi
}

cases() {
  echo "== $mode: stlview"
  helps stlview --help
  helps stlview --fit --help
  expect "--version" 0 "stlview 0.1.0" "" stlview --version
  expect "no argument: the usage line" 0 "$usage" "" stlview
  expect "two models: the usage line" 0 "$usage" "" stlview m.stl m.stl
  expect "a model named --help, after --" 0 "$refused" "" stlview -- --help
  expect "... and as ./--help" 0 "$refused" "" stlview ./--help
  expect "... with --fit before --" 0 "$refused" "" stlview --fit -- --help
  expect "after --, --version is a name too" 0 "${nl}Unable to Open FILE" "" stlview -- --version
  expect "- is a name" 0 "$refused" "" stlview -
  refuses "an unknown option" 'unknown option "--fits"' stlview --fits m.stl
  refuses "a switch given a value" '--fit takes no value' stlview --fit=yes m.stl
  refuses "a short option" 'unknown option "-f"' stlview -f m.stl

  echo "== $mode: stlsnap"
  helps stlsnap --help
  helps stlsnap m.stl --help out.png
  expect "--version" 0 "stlsnap (stlview) 0.1.0" "" stlsnap --version
  expect "a model named --help" 0 "$refused" "" stlsnap -- --help out.png
  expect "--name=value is --name value" 0 "$refused" "" stlsnap --frames=2 --keys=1:x m.stl out.png
  refuses "no names" 'want a MODEL and an OUT image' stlsnap
  refuses "one name" 'want a MODEL and an OUT image' stlsnap m.stl
  refuses "three names" 'too many names: "c.png"' stlsnap m.stl b.png c.png
  refuses "an unknown option" 'unknown option "--frame"' stlsnap --frame 2 m.stl out.png
  refuses "a missing value" '--threads needs a value (N)' stlsnap m.stl out.png --threads
  refuses "a bad frame count" 'bad frame count "0" (want 1 or more)' stlsnap --frames 0 m.stl out.png
  refuses "an empty value" 'bad frame count "" (want 1 or more)' stlsnap --frames= m.stl out.png
  refuses "a bad thumbnail size" 'bad thumbnail size "15" (want 16 to 1024)' stlsnap --thumbnail 15 m.stl o.png
  refuses "a bad key" 'bad key "1:esc" (want FRAME:KEY, FRAME:drag:DX:DY, FRAME:pan:DX:DY, FRAME:wheel:N, FRAME:reload:PATH or FRAME:drop:PATH)' \
    stlsnap --keys 1:esc m.stl out.png
  refuses "a bad turn" 'bad turn "w:3" (want x, y or z:STEPS)' stlsnap --turn w:3 m.stl out.png
  refuses "options that do not go together" 'a thumbnail is one still frame: no --frames or --keys' \
    stlsnap --thumbnail 64 --frames 2 m.stl out.png
  refuses "a switch given a value" '--fit takes no value' stlsnap --fit=1 m.stl out.png

  echo "== $mode: make_stl"
  helps make_stl --help
  expect "--version" 0 "make_stl (stlview) 0.1.0" "" make_stl --version
  run make_stl -- cube 12 --help
  check "$mode: make_stl -- cube 12 --help writes the file --help ($rc)" \
    test "$rc" = 0 -a "$(wc -c <"$tmp/--help")" = $((84 + 50 * 12))
  negative "$tmp/--help"
  refuses "a wrong count of names" 'want SHAPE FACETS OUT.stl [SCALE], not 2 names' make_stl cube 12
  refuses "an unknown shape" 'unknown shape "cone" (want cube, sphere, torus or letter)' make_stl cone 12 x.stl
  refuses "a bad facet count" 'bad facet count "0" (want 1 to 2147483647)' make_stl cube 0 x.stl
  refuses "a bad scale" 'bad scale "nan" (want a finite number other than 0)' make_stl cube 12 x.stl nan
  refuses "an unknown option" 'unknown option "--binary"' make_stl --binary cube 12 x.stl
  check "$mode: no refused run wrote x.stl" test ! -e "$tmp/x.stl"
}

mode=native
cases
if [ -n "$wbuild" ] && [ -x "$wbuild/wine-run.sh" ] && [ -f "$wbuild/viewer/stlview.exe" ]; then
  mode=wine
  cases
else
  fail "no Windows build at '$wbuild'"
fi
exit $status
