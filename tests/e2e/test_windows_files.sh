#!/bin/sh
# The Windows program files as a user receives them: each imports only DLLs
# of the system (the runtime is linked in: no libstdc++, libgcc or
# winpthread DLL to ship), carries a version record with the project's
# version and its own file name; the 32-bit programs are large-address-aware,
# both viewers keep the icon group 500; stlview.exe and stlsnap.exe are
# console programs, stlvieww.exe a GUI one that never asks for a console.
# Needs no X screen and no Wine.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
wbuild=${STLVIEW_WINDOWS_BUILD:?STLVIEW_WINDOWS_BUILD must name the windows build directory}
w64build=${STLVIEW_WINDOWS64_BUILD:?STLVIEW_WINDOWS64_BUILD must name the windows64 build directory}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
files="$wbuild/viewer/stlview.exe $wbuild/viewer/stlvieww.exe $wbuild/tools/stlsnap.exe $wbuild/thumbprovider/stlthumb32.dll
       $w64build/thumbprovider/stlthumb64.dll"
# Windows's own DLLs, as the programs may name them.
system="ADVAPI32 COMDLG32 GDI32 KERNEL32 MSVCRT OLE32 OLEAUT32 SHELL32 SHLWAPI USER32"

for f in $files; do
  name=$(basename "$f")
  [ -f "$f" ] || { fail "$f is not built"; continue; }
  imports=$(objdump -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
  foreign=""
  for dll in $imports; do
    base=$(echo "${dll%.*}" | tr '[:lower:]' '[:upper:]')
    case " $system " in *" $base "*) ;; *) foreign="$foreign $dll" ;; esac
  done
  check "$name imports only system DLLs ($imports)" test -n "$imports" -a -z "$foreign"

  wrestool -x --raw --type=16 "$f" 2>/dev/null | strings -el >"$tmp/version.txt"
  # Each name is followed by its value.
  field() { awk -v k="$1" 'found {print; exit} $0 == k {found = 1}' "$tmp/version.txt"; }
  check "$name: version $version, file name $name, company and product" test \
    "$(field FileVersion)|$(field ProductVersion)|$(field OriginalFilename)|$(field CompanyName)|$(field ProductName)" = \
    "$version|$version|$name|The stlview developers|stlview"
  check "$name: a description ($(field FileDescription))" test -n "$(field FileDescription)"
done

# The subsystem: 3 a console program's, 2 a GUI one's, which Windows starts
# without a console; the GUI one calls nothing that would make one.
for f in "$wbuild/viewer/stlview.exe:3" "$wbuild/viewer/stlvieww.exe:2" "$wbuild/tools/stlsnap.exe:3"; do
  want=${f##*:}
  f=${f%:*}
  characteristics=$(objdump -p "$f" | awk '/^Characteristics/ {print $2; exit}')
  check "$(basename "$f") is large-address-aware (Characteristics $characteristics)" \
    test $((characteristics & 0x20)) = 32
  subsystem=$(objdump -p "$f" | awk '$1 == "Subsystem" {print $2 + 0; exit}')
  check "$(basename "$f") is of subsystem $want ($subsystem)" test "$subsystem" = "$want"
done
console=$(objdump -p "$wbuild/viewer/stlvieww.exe" | grep -E '[[:space:]](AllocConsole|AttachConsole)$')
check "stlvieww.exe imports no console call ($console)" test -z "$console"
for f in stlview.exe stlvieww.exe; do
  check "$f keeps its icon group 500" sh -c \
    "wrestool -l '$wbuild/viewer/$f' | grep -q -- '--type=14 --name=500 '"
done
exit $status
