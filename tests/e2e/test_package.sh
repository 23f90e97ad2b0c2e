#!/bin/sh
# The packages: the Debian package of this build unpacks with dpkg-deb and
# its programs run from there, lintian finds no error or warning in it; the
# Windows build's ZIP holds the programs, the thumbnail providers of both
# bitnesses and its texts in Windows line endings.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
need "$stlsnap" "$make_stl"

echo "== Debian package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/deb" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack -G DEB"; exit 1; }
deb=$(ls "$tmp"/deb/stlview_*.deb 2>/dev/null | head -n 1)
check "cpack makes a .deb ($(basename "${deb:-none}"))" test -s "${deb:-/nonexistent}"
[ -n "$deb" ] || exit 1
depends=$(dpkg-deb -f "$deb" Depends)
check "its dependencies name SDL2 ($depends)" matches "$depends" libsdl2
check "its dependencies name libpng" matches "$depends" libpng
dpkg-deb -x "$deb" "$tmp/root"
check "it unpacks with dpkg-deb -x" test -x "$tmp/root/usr/bin/stlview" -a -x "$tmp/root/usr/bin/stlsnap"
check "the thumbnailer names /usr/bin/stlsnap" \
  grep -qx 'Exec=/usr/bin/stlsnap --thumbnail %s %i %o' "$tmp/root/usr/share/thumbnailers/stlview.thumbnailer"
check "the copyright file carries LICENSE's terms" \
  grep -q '^ THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR$' \
  "$tmp/root/usr/share/doc/stlview/copyright"
"$tmp/root/usr/bin/stlview" >"$tmp/view.out" 2>&1
rc=$?
check "the unpacked stlview runs: its usage line, exit code 0" \
  test "$rc" = 0 -a "$(cat "$tmp/view.out")" = "$(printf '\nUsage: Input a STL file')"
model torus 2000 1 "$tmp/torus.stl"
"$tmp/root/usr/bin/stlsnap" --thumbnail 64 "$tmp/torus.stl" "$tmp/t.png" >"$tmp/snap.out" 2>&1
rc=$?
check "the unpacked stlsnap makes a thumbnail (exit $rc)" \
  test "$rc" = 0 -a "$(identify -format '%w' "$tmp/t.png" 2>/dev/null)" = 64
# The completions where the shells look for them; bash-completion finds its
# file by the name of the command, as it does when Tab is first pressed.
completions() { # root of an installed tree (its share/), description
  for f in bash-completion/completions/stlview bash-completion/completions/stlsnap zsh/vendor-completions/_stlview \
           zsh/vendor-completions/_stlsnap fish/vendor_completions.d/stlview.fish fish/vendor_completions.d/stlsnap.fish; do
    check "$2 holds share/$f" test -s "$1/$f"
  done
  found=$(XDG_DATA_DIRS=$1 bash --norc -c '. /usr/share/bash-completion/bash_completion; __load_completion stlsnap &&
    complete -p stlsnap' 2>&1)
  check "bash-completion loads stlsnap's from $2 ($found)" test "$found" = "complete -F _stlsnap stlsnap"
}
completions "$tmp/root/usr/share" "the .deb"
cmake --install "$build" --prefix "$tmp/installed" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "cmake --install"; }
completions "$tmp/installed/share" "the installed tree"
lintian --fail-on error,warning "$deb" >"$tmp/lintian.out" 2>&1
rc=$?
grep -v 'running with root privileges' "$tmp/lintian.out"
check "lintian reports no error or warning (exit $rc)" test "$rc" = 0

echo "== Windows archive"
windows=${STLVIEW_WINDOWS_BUILD:-}
if [ -z "$windows" ] || [ ! -f "$windows/CPackConfig.cmake" ] || [ ! -f "$windows/viewer/stlview.exe" ]; then
  fail "no Windows build at '${windows}' to pack"
  exit $status
fi
cpack --config "$windows/CPackConfig.cmake" -G ZIP -B "$tmp/zip" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack -G ZIP"; exit 1; }
zip=$(ls "$tmp"/zip/stlview-*-win32.zip 2>/dev/null | head -n 1)
check "cpack makes a .zip ($(basename "${zip:-none}"))" test -s "${zip:-/nonexistent}"
[ -n "$zip" ] || exit 1
mkdir "$tmp/unzip"
(cd "$tmp/unzip" && cmake -E tar xf "$zip")
top=$(ls "$tmp/unzip")
check "it holds one folder with the programs, the two providers, README.txt and LICENSE.txt" \
  test "$(ls "$tmp/unzip/$top" | tr '\n' ' ')" = \
  "LICENSE.txt README.txt stlsnap.exe stlthumb32.dll stlthumb64.dll stlview.exe stlvieww.exe "
for exe in stlview.exe:console stlsnap.exe:console stlvieww.exe:GUI; do
  check "${exe%:*} is a 32-bit Windows ${exe#*:} program" \
    sh -c "file -b '$tmp/unzip/$top/${exe%:*}' | grep -q '^PE32 executable (${exe#*:}) Intel 80386'"
done
check "stlthumb32.dll is a 32-bit DLL" sh -c "file -b '$tmp/unzip/$top/stlthumb32.dll' | grep -q '^PE32 executable (DLL).*Intel 80386'"
check "stlthumb64.dll is a 64-bit DLL" sh -c "file -b '$tmp/unzip/$top/stlthumb64.dll' | grep -q '^PE32+ executable (DLL).*x86-64'"
check "README.txt says how to register them" grep -q '^    regsvr32 stlthumb64.dll' "$tmp/unzip/$top/README.txt"
for text in README.txt LICENSE.txt; do
  lines=$(wc -l <"$tmp/unzip/$top/$text")
  crlf=$(grep -c "$(printf '\r')$" "$tmp/unzip/$top/$text")
  check "$text ends every line with CR LF ($crlf of $lines)" test "$lines" -gt 5 -a "$crlf" = "$lines"
done

exit $status
