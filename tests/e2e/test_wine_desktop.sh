#!/bin/sh
# The Windows programs as a desktop starts them, under Wine: stlvieww.exe
# (the viewer without a console) shows each message in a box titled "Demo"
# and ends with exit code 0 when it is closed; started without a file it
# shows the Open dialog, whose Cancel ends it with 0 and whose chosen file
# opens. Models named in Cyrillic and in CJK characters open in stlview.exe
# and stlvieww.exe as stlsnap draws them, and stlsnap.exe reads them and
# writes pictures of such names, equal to the Linux stlsnap's.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
wbuild=${STLVIEW_WINDOWS_BUILD:?STLVIEW_WINDOWS_BUILD must name the windows build directory}
console=$wbuild/viewer/stlview.exe
desktop=$wbuild/viewer/stlvieww.exe
snap_exe=$wbuild/tools/stlsnap.exe
box_text=$wbuild/tests/box_text.exe
run=$wbuild/wine-run.sh
need "$stlsnap" "$make_stl" "$run"
for f in "$console" "$desktop" "$snap_exe" "$box_text"; do
  [ -f "$f" ] || { echo "FAIL: $f is not built"; exit 1; }
done
need_x
# Wine hands UTF-8 arguments on as such only in a UTF-8 locale.
export LC_ALL=C.UTF-8
"$run" cmd /c exit >/dev/null 2>&1 </dev/null

# stlvieww.exe with arguments shows one box titled Demo with the message,
# writes nothing, and ends with 0 once the box is closed by its button.
box_case() { # description message arguments...
  what=$1 want=$2
  shift 2
  "$run" "$desktop" "$@" >"$tmp/box.out" 2>"$tmp/box.err" </dev/null &
  pid=$!
  running="$running $pid"
  if ! win=$(find_titled "$pid" Demo); then
    fail "$what: a box titled Demo appears"
    wait_exit "$pid" 1
    return
  fi
  text=$("$run" "$box_text" Demo </dev/null 2>/dev/null | tr -d '\r')
  check "$what: the box titled Demo says \"$want\" (it says \"$text\")" test "$text" = "$want"
  keys Return
  wait_exit "$pid" 20
  check "$what: its OK ends stlvieww.exe with exit code 0 (got $rc), nothing written" \
    test "$rc" = 0 -a ! -s "$tmp/box.out"
}

head -c 80 /dev/zero >"$tmp/minus5.stl"
printf '\373\377\377\377' >>"$tmp/minus5.stl"
model letter 500 80 "$tmp/letter.stl"
mkdir "$tmp/names"
cp "$tmp/minus5.stl" "$tmp/names/плохая.stl"

echo "== messages in a box"
box_case "a file that does not exist" "Unable to Open FILE" "$tmp/none.stl"
box_case "a negative count" "Unable to allocate Memory for -5 Facets" "$tmp/minus5.stl"
box_case "two files" "Usage: Input a STL file" "$tmp/letter.stl" "$tmp/letter.stl"
box_case "a negative count named in Cyrillic" "Unable to allocate Memory for -5 Facets" "$tmp/names/плохая.stl"
box_case "a name in Cyrillic that does not exist" "Unable to Open FILE" "$tmp/names/нет.stl"
# Without a console, what the user asks of the command line is shown as well.
version=$("$stlsnap" --version | sed 's/.* //')
box_case "--version" "stlview $version" --version

echo "== the Open dialog"
"$run" "$desktop" >"$tmp/open.out" 2>&1 </dev/null &
pid=$!
running="$running $pid"
if win=$(find_titled "$pid" Open); then
  ok "started without a file, stlvieww.exe shows the Open dialog"
  keys Escape
  wait_exit "$pid" 20
  check "Cancel ends it with exit code 0 (got $rc)" test "$rc" = 0
else
  fail "started without a file, stlvieww.exe shows the Open dialog"
  wait_exit "$pid" 1
fi
"$run" "$desktop" >"$tmp/open.out" 2>&1 </dev/null &
pid=$!
running="$running $pid"
if win=$(find_titled "$pid" Open); then
  # The file name box has the focus; a whole path typed there opens that file.
  path=$("$run" winepath -w "$tmp/letter.stl" 2>/dev/null </dev/null | tr -d '\r')
  focus "$win"
  xdotool type --delay 30 "$path"
  xdotool key Return
  if win=$(find_titled "$pid" Demo); then
    snap --frames 3 "$tmp/letter.stl" "$tmp/letter.png"
    wait_picture "$win" "$tmp/letter.png" 20 "the file chosen in the dialog opens as stlsnap draws it"
    keys Escape
    wait_exit "$pid" 20
    check "Escape ends it with exit code 0 (got $rc)" test "$rc" = 0
  else
    fail "the file chosen in the dialog opens in the window Demo"
    wait_exit "$pid" 1
  fi
else
  fail "started without a file again, stlvieww.exe shows the Open dialog"
  wait_exit "$pid" 1
fi

echo "== names in other scripts"
# Two models of their own shapes, so that each picture shows which file opened.
cp "$tmp/letter.stl" "$tmp/names/модель.stl"
model torus 2000 60 "$tmp/names/模型.stl"
for name in модель 模型; do
  stl=$tmp/names/$name.stl
  snap --frames 3 "$stl" "$tmp/want.png"
  for exe in "$console" "$desktop"; do
    start "$run" "$exe" "$stl"
    wait_picture "$win" "$tmp/want.png" 20 "$(basename "$exe") opens $name.stl as stlsnap draws it"
    keys Escape
    wait_exit "$pid" 20
    check "... and Escape ends it with exit code 0 (got $rc)" test "$rc" = 0
  done
done
# stlsnap.exe reads them and writes pictures named so, PNG and PPM, in their
# own folder: a finished picture is moved onto its name, nothing is left beside it.
mkdir "$tmp/out"
for case in "модель|картинка.png" "模型|图片.ppm" "модель|图片.png"; do
  name=${case%|*} out=${case#*|}
  "$stlsnap" --frames 5 --keys 2:x "$tmp/names/$name.stl" "$tmp/want.${out##*.}" >/dev/null 2>&1
  rm -f "$tmp/out/$out"
  (cd "$tmp/out" && "$run" "$snap_exe" --frames 5 --keys 2:x "../names/$name.stl" "$out" </dev/null >/dev/null 2>&1)
  if [ "${out##*.}" = ppm ]; then
    check "stlsnap.exe reads $name.stl and writes $out: the same bytes as stlsnap's" cmp -s "$tmp/out/$out" "$tmp/want.ppm"
  else
    convert "$tmp/out/$out" -depth 8 "rgb:$tmp/got.rgb" 2>/dev/null
    convert "$tmp/want.png" -depth 8 "rgb:$tmp/want.rgb" 2>/dev/null
    check "stlsnap.exe reads $name.stl and writes $out: the same pixels as stlsnap's" \
      sh -c "[ -s '$tmp/want.rgb' ] && cmp -s '$tmp/got.rgb' '$tmp/want.rgb'"
    rm -f "$tmp/got.rgb"
  fi
done
check "nothing else is left in the folder ($(ls "$tmp/out" | tr '\n' ' '))" \
  test "$(ls "$tmp/out" | sort | tr '\n' ' ')" = "$(printf '%s\n' картинка.png 图片.png 图片.ppm | sort | tr '\n' ' ')"
exit $status
