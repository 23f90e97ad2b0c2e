#!/bin/sh
# The Windows installer under Wine, in a 64-bit prefix of its own made here
# (Debian's wine64 runs the 32-bit setup and programs beside the 64-bit host).
# A per-user install with /S: its files, its keys read back in both registry
# views, the registered Open command opening the window "Demo" on a model
# (the desktop program, stlvieww.exe), the Start-menu entry starting it
# without a file (the Open dialog, and Cancel),
# the provider answering a host of each bitness through its registration;
# then /S uninstall leaves no file and no key of ours. Then an install for all
# users beside another program that holds .stl's default: it keeps that
# default, lists itself under OpenWithProgids, its classes answer through
# COM as they are, and its uninstall leaves the other program's key as it
# was. Wine 8's COM reads in-process servers from HKLM's classes only, so for
# the per-user install the test copies the two class entries to HKLM (and
# removes them again); the all-users install is asked through COM unchanged.
# Last, the pages by keyboard: the license, the choice of all users, the
# folder, the end; and its uninstall.
# Skipped (77) only where makensis or wine64 is not installed.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
wbuild=${STLVIEW_WINDOWS_BUILD:?STLVIEW_WINDOWS_BUILD must name the windows build directory}
w64build=${STLVIEW_WINDOWS64_BUILD:?STLVIEW_WINDOWS64_BUILD must name the windows64 build directory}
command -v makensis >/dev/null 2>&1 || { echo "skipped: makensis (nsis) is not installed"; exit 77; }
# Debian's wine64 puts its loader beside wine's own, not on the PATH.
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 ||
  { echo "skipped: wine64 is not installed"; exit 77; }
need "$make_stl" "$xclose" "$stlsnap"
host32=$wbuild/thumbprovider/thumb_host.exe
host64=$w64build/thumbprovider/thumb_host.exe
for f in "$host32" "$host64" "$wbuild/CPackConfig.cmake"; do
  [ -f "$f" ] || { echo "FAIL: $f is not built"; exit 1; }
done
need_x

CLSID='{eced3c84-3a60-4fde-8bc1-7ba393bf234b}'
IID='{e357fccd-a995-4576-b01f-234630154e96}'
C='Software\Classes'
UNINSTALL='Software\Microsoft\Windows\CurrentVersion\Uninstall\stlview'
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$wbuild/CPackConfig.cmake")

echo "== the installer"
cpack --config "$wbuild/CPackConfig.cmake" -G NSIS -B "$tmp/nsis" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack -G NSIS"; exit 1; }
setup=$tmp/nsis/stlview-$version-setup.exe
check "cpack makes stlview-$version-setup.exe" test -s "$setup"
check "... a 32-bit Windows program" sh -c "file -b '$setup' | grep -q '^PE32 executable (GUI) Intel 80386'"
[ -s "$setup" ] || exit 1
record=$(wrestool -x --raw --type=16 "$setup" 2>/dev/null | strings -el | paste -sd'|')
check "... its version record names stlview $version" matches "$record" \
  "CompanyName|The stlview developers|.*FileVersion|$version|.*OriginalFilename|stlview-$version-setup.exe|ProductName|stlview|ProductVersion|$version|"

export WINEPREFIX="$tmp/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
# One server for the whole script, its helper programs started by a client on
# /dev/null: a helper started by a later call would hold that call's pipe.
trap 'wineserver -k 2>/dev/null; cleanup' EXIT INT TERM
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

w() { wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }
unix() { w winepath -u "$1"; }
# The value of a key's entry ("" for its default) in a view; fails when absent.
value() { # view key name
  if [ -z "$3" ]; then set -- "$1" "$2" /ve; else set -- "$1" "$2" /v "$3"; fi
  w reg query "$2" "$3" ${4:+"$4"} /reg:"$1" | awk -F '    ' 'NF >= 4 {print $4; found = 1} END {exit !found}'
}
has_key() { wine reg query "$2" /reg:"$1" </dev/null >/dev/null 2>&1; }
expect() { # view key name want
  got=$(value "$1" "$2" "$3")
  check "$1-bit view: $2 [${3:-default}] = $4" test "$got" = "$4"
}
# Every key of ours, in both views, is gone from a root.
no_keys() { # root description
  left=""
  for view in 64 32; do
    for key in "$C\\stlview.stl" "$C\\CLSID\\$CLSID" "$C\\Wow6432Node\\CLSID\\$CLSID" "$C\\.stl\\ShellEx\\$IID" "$UNINSTALL"; do
      has_key $view "$1\\$key" && left="$left $1\\$key ($view-bit)"
    done
    value $view "$1\\$C\\.stl\\OpenWithProgids" stlview.stl >/dev/null && left="$left the OpenWithProgids entry ($view-bit)"
  done
  check "$2: no key of ours in $1's two views${left:+; left:}$left" test -z "$left"
}
# Waits for an uninstaller, which runs from a copy of itself and returns at once.
wait_gone() { # unix-folder root
  for _ in $(seq 150); do
    [ ! -e "$1" ] && ! has_key 32 "$2\\$UNINSTALL" && return 0
    sleep 0.2
  done
  return 1
}
# The provider through COM's registration against the same DLL loaded by path.
provider() { # host dll description
  model=$tmp/torus.stl
  w "$1" --dll "$2" "$(w winepath -w "$model")" 96 "$(w winepath -w "$tmp/direct.bgra")" >"$tmp/direct.out"
  w "$1" "$(w winepath -w "$model")" 96 "$(w winepath -w "$tmp/com.bgra")" >"$tmp/com.out"
  rc=$?
  check "$3: hr=0x00000000 through the registration ($(cat "$tmp/com.out"))" \
    test "$(cat "$tmp/com.out")" = "hr=0x00000000"
  check "... the same bitmap as the DLL itself gives" sh -c "[ -s '$tmp/direct.bgra' ] && cmp -s '$tmp/direct.bgra' '$tmp/com.bgra'"
  rm -f "$tmp/direct.bgra" "$tmp/com.bgra"
}

model torus 2000 1 "$tmp/torus.stl"

echo "== for the current user, /S"
w "$setup" /S
check "the setup ends with exit code 0" test "$(wine "$setup" /S </dev/null >/dev/null 2>&1; echo $?)" = 0
local_app=$(w cmd /c 'echo %LOCALAPPDATA%')
app_data=$(w cmd /c 'echo %APPDATA%')
dir="$local_app\\Programs\\stlview"
udir=$(unix "$dir")
check "its files in $dir" test "$(ls "$udir" 2>/dev/null | tr '\n' ' ')" = \
  "LICENSE.txt README.txt Uninstall.exe stlsnap.exe stlthumb32.dll stlthumb64.dll stlview.exe stlvieww.exe "
lnk=$(unix "$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\stlview.lnk")
check "a Start-menu entry" test -s "$lnk"
open="\"$dir\\stlvieww.exe\" --fit \"%1\""
# HKCU's classes are one tree for both views but for CLSID, whose 32-bit
# view is Software\Classes\Wow6432Node\CLSID: the associations are read in
# the 64-bit view, the class in each.
expect 64 "HKCU\\$C\\stlview.stl\\shell\\open\\command" "" "$open"
expect 64 "HKCU\\$C\\stlview.stl\\DefaultIcon" "" "$dir\\stlview.exe,0"
expect 64 "HKCU\\$C\\.stl" "" stlview.stl
expect 64 "HKCU\\$C\\.stl\\OpenWithProgids" stlview.stl ""
expect 64 "HKCU\\$C\\.stl\\ShellEx\\$IID" "" "$CLSID"
expect 64 "HKCU\\$C\\CLSID\\$CLSID\\InprocServer32" "" "$dir\\stlthumb64.dll"
expect 32 "HKCU\\$C\\CLSID\\$CLSID\\InprocServer32" "" "$dir\\stlthumb32.dll"
for view in 64 32; do
  expect $view "HKCU\\$C\\CLSID\\$CLSID\\InprocServer32" ThreadingModel Apartment
done
expect 32 "HKCU\\$UNINSTALL" DisplayName stlview
expect 32 "HKCU\\$UNINSTALL" DisplayVersion "$version"
expect 32 "HKCU\\$UNINSTALL" Publisher "The stlview developers"
expect 32 "HKCU\\$UNINSTALL" DisplayIcon "$dir\\stlview.exe,0"
expect 32 "HKCU\\$UNINSTALL" InstallLocation "$dir"
expect 32 "HKCU\\$UNINSTALL" UninstallString "\"$dir\\Uninstall.exe\""
expect 32 "HKCU\\$UNINSTALL" QuietUninstallString "\"$dir\\Uninstall.exe\" /S"
expect 32 "HKCU\\$UNINSTALL" NoModify 0x1
expect 32 "HKCU\\$UNINSTALL" NoRepair 0x1
kb=$(($(du -sk "$udir" | cut -f1)))
size=$(value 32 "HKCU\\$UNINSTALL" EstimatedSize)
check "EstimatedSize ($((size)) KB) is about the folder's $kb KB" test $((size)) -gt $((kb / 2)) -a $((size)) -le $((kb * 2))
no_keys HKLM "a per-user install"

# The Open command as the shell runs it, %1 the model's path.
cmd=$(value 64 "HKCU\\$C\\stlview.stl\\shell\\open\\command" "")
exe=${cmd#\"}
exe=${exe%%\"*}
model_w=$(w winepath -w "$tmp/torus.stl")
wine "$exe" --fit "$model_w" </dev/null >"$tmp/open.out" 2>&1 &
pid=$!
running="$running $pid"
if win=$(find_window "$pid"); then
  snap --fit --frames 3 "$tmp/torus.stl" "$tmp/open.png"
  wait_picture "$win" "$tmp/open.png" 20 "the Open command opens the window Demo on the model, fitted"
  "$xclose" "$win"
  wait_exit "$pid" 10
  check "closing the window ends it, exit code 0" test "$rc" = 0
else
  fail "the Open command opens the window Demo (it said: $(tr -d '\r' <"$tmp/open.out"))"
  wait_exit "$pid" 1
fi

# The Start-menu entry as the shell starts it: the desktop program, which
# without a file shows the Open dialog; Cancel ends it with exit code 0.
check "the Start-menu entry runs stlvieww.exe" sh -c "{ strings -a '$lnk'; strings -a -el '$lnk'; } | grep -qi 'stlvieww\\.exe'"
wine start /wait /unix "$lnk" </dev/null >/dev/null 2>&1 &
pid=$!
running="$running $pid"
dialog=$(find_named '^Open$') || dialog=""
owner=$(xdotool getwindowpid "$dialog" 2>/dev/null)
program=$(tr '\0' ' ' <"/proc/${owner:-0}/cmdline" 2>/dev/null | sed 's/ *$//')
check "... which shows the Open dialog (its program: $program)" matches "$program" -i 'stlvieww\.exe$'
win=$dialog
[ -n "$dialog" ] && keys Escape
wait_exit "$pid" 20
check "... and Cancel ends it, exit code 0" test "$rc" = 0

# Per user the classes are under HKCU, which Wine's COM does not read.
for view in 64 32; do
  src="HKCU\\$C\\CLSID\\$CLSID\\InprocServer32"
  w reg add "HKLM\\$C\\CLSID\\$CLSID\\InprocServer32" /ve /d "$(value $view "$src" "")" /f /reg:$view >/dev/null
  w reg add "HKLM\\$C\\CLSID\\$CLSID\\InprocServer32" /v ThreadingModel /d Apartment /f /reg:$view >/dev/null
done
provider "$host64" "$dir\\stlthumb64.dll" "per user, the 64-bit host"
provider "$host32" "$dir\\stlthumb32.dll" "per user, the 32-bit host"
for view in 64 32; do w reg delete "HKLM\\$C\\CLSID\\$CLSID" /f /reg:$view >/dev/null; done

quiet=$(value 32 "HKCU\\$UNINSTALL" QuietUninstallString)
w "${dir}\\Uninstall.exe" /S >/dev/null
wait_gone "$udir" HKCU
check "the uninstaller removes the folder (${quiet})" test ! -e "$udir"
check "... and the Start-menu entry" test ! -e "$lnk"
no_keys HKCU "after the per-user uninstall"
check "... nor the .stl key it made" sh -c "! wine reg query 'HKCU\\$C\\.stl' /reg:64 </dev/null >/dev/null 2>&1"

echo "== for all users, /S /ALLUSERS, beside another program's .stl"
for view in 64 32; do
  w reg add "HKLM\\$C\\.stl" /ve /d other.stl /f /reg:$view >/dev/null
  w reg add "HKLM\\$C\\.stl" /v "Content Type" /d model/stl /f /reg:$view >/dev/null
done
wine "$setup" /S /ALLUSERS </dev/null >/dev/null 2>&1
check "the setup ends with exit code 0" test $? = 0
dir='C:\Program Files\stlview'
udir=$(unix "$dir")
check "its files in $dir" test "$(ls "$udir" 2>/dev/null | tr '\n' ' ')" = \
  "LICENSE.txt README.txt Uninstall.exe stlsnap.exe stlthumb32.dll stlthumb64.dll stlview.exe stlvieww.exe "
for view in 64 32; do
  expect $view "HKLM\\$C\\stlview.stl\\shell\\open\\command" "" "\"$dir\\stlvieww.exe\" --fit \"%1\""
  expect $view "HKLM\\$C\\.stl" "" other.stl
  expect $view "HKLM\\$C\\.stl\\OpenWithProgids" stlview.stl ""
  expect $view "HKLM\\$C\\.stl\\ShellEx\\$IID" "" "$CLSID"
  expect $view "HKLM\\$C\\CLSID\\$CLSID\\InprocServer32" ThreadingModel Apartment
done
expect 64 "HKLM\\$C\\CLSID\\$CLSID\\InprocServer32" "" "$dir\\stlthumb64.dll"
expect 32 "HKLM\\$C\\CLSID\\$CLSID\\InprocServer32" "" "$dir\\stlthumb32.dll"
expect 32 "HKLM\\$UNINSTALL" InstallLocation "$dir"
expect 32 "HKLM\\$UNINSTALL" QuietUninstallString "\"$dir\\Uninstall.exe\" /S"
no_keys HKCU "an all-users install"
provider "$host64" "$dir\\stlthumb64.dll" "for all users, the 64-bit host"
provider "$host32" "$dir\\stlthumb32.dll" "for all users, the 32-bit host"

w "${dir}\\Uninstall.exe" /S >/dev/null
wait_gone "$udir" HKLM
check "the uninstaller removes the folder" test ! -e "$udir"
no_keys HKLM "after the all-users uninstall"
for view in 64 32; do
  expect $view "HKLM\\$C\\.stl" "" other.stl
  expect $view "HKLM\\$C\\.stl" "Content Type" model/stl
done
w "$host64" "$model_w" 96 "$(w winepath -w "$tmp/gone.bgra")" >"$tmp/gone.out"
check "the 64-bit host finds no class any more ($(cat "$tmp/gone.out"))" test "$(cat "$tmp/gone.out")" = "hr=0x80040154"
echo "== its pages: the license, then for all users chosen with Alt+E"
# Each key is followed by the page it leads to, by screenshots that changed
# and then stayed still.
next_page() { # keys... -> 0 once the window shows something new and still
  shot "$win" "$tmp/page.png"
  keys "$@"
  for _ in $(seq 100); do
    shot "$win" "$tmp/page2.png"
    [ "$(differ "$tmp/page.png" "$tmp/page2.png")" != 0 ] && wait_still "$win" "$tmp/page3.png" 10 && return 0
    sleep 0.2
  done
  return 1
}
wine "$setup" </dev/null >/dev/null 2>&1 &
pid=$!
running="$running $pid"
# The setup runs in a process of its own, not the launcher started here: found
# by its title, which NSIS ends with a space.
win=$(find_named "^stlview $version Setup *\$") || win=""
if [ -n "$win" ] && wait_still "$win" "$tmp/page.png" 20; then
  check "Return agrees to the license: the mode page" next_page Return
  next_page alt+e
  check "Return after Alt+E: the folder page" next_page Return
  check "Return installs: the last page" next_page Return
  keys Return
  wait_exit "$pid" 20
  check "Return closes the setup, exit code 0" test "$rc" = 0
else
  fail "the setup's window appears"
  wait_exit "$pid" 1
fi
check "the choice on the page installs for all users, in $dir" test -x "$udir/stlview.exe"
expect 32 "HKLM\\$UNINSTALL" InstallLocation "$dir"
w "${dir}\\Uninstall.exe" /S >/dev/null
wait_gone "$udir" HKLM
check "... and its uninstaller removes it" test ! -e "$udir"
exit $status
