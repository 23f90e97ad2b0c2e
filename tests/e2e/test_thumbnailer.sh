#!/bin/sh
# The installed tree, and its thumbnailer run as a file manager runs one: the
# Exec line of the installed entry expanded for a model, in a sandbox with a
# read-only system, no network, no environment (so no display) and nothing
# but the model and the output folder bound. Exits 77 (skipped) where bwrap
# cannot make namespaces.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
need "$stlsnap" "$make_stl"

echo "== cmake --install"
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "cmake --install"; exit 1; }
for f in bin/stlview bin/stlsnap share/applications/stlview.desktop share/thumbnailers/stlview.thumbnailer \
         share/man/man1/stlview.1.gz share/man/man1/stlsnap.1.gz share/doc/stlview/copyright; do
  check "installs $f" test -s "$prefix/$f"
done
for n in 16 22 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${n}x$n/apps/stlview.png
  check "installs the ${n}-pixel icon" test "$(identify -format '%w %h %[channels]' "$icon" 2>/dev/null)" = "$n $n srgba"
  python3 "$STLVIEW_SOURCE/tools/make_icon.py" --png "$n" "$tmp/icon.png"
  check "... the one that tools/make_icon.py draws" test "$(differ "$icon" "$tmp/icon.png")" = 0
done
check "the desktop entry is valid" desktop-file-validate "$prefix/share/applications/stlview.desktop"
check "... and opens a file fitted to the window" \
  grep -qx 'Exec=stlview --fit %f' "$prefix/share/applications/stlview.desktop"
entry=$prefix/share/thumbnailers/stlview.thumbnailer
check "the thumbnailer tries the installed stlsnap" grep -qx "TryExec=$prefix/bin/stlsnap" "$entry"
check "... for STL's types, old names included" \
  grep -qx 'MimeType=model/stl;application/sla;model/x.stl-ascii;model/x.stl-binary;' "$entry"
for page in stlview stlsnap; do
  man -l "$prefix/share/man/man1/$page.1.gz" >"$tmp/man.txt" 2>"$tmp/man.err"
  check "man $page reads without warnings" test -s "$tmp/man.txt" -a ! -s "$tmp/man.err"
done
check "stlsnap's page lists its options and exit codes" \
  sh -c "grep -q -- '--thumbnail' '$tmp/man.txt' && grep -q 'EXIT STATUS' '$tmp/man.txt'"

echo "== the thumbnailer in a sandbox"
if ! bwrap --ro-bind / / --unshare-all true 2>/dev/null; then
  echo "SKIP: bwrap cannot make namespaces here"
  exit 77
fi
# A model named as downloads are, in a folder of its own; the output folder
# is another. Inside, both keep their paths, as a file manager binds them.
mkdir -p "$tmp/in dir" "$tmp/out"
model letter 2000 1 "$tmp/in dir/#part - 1 (v2).stl"
input="$tmp/in dir/#part - 1 (v2).stl"
output=$tmp/out/thumb.png
exec_line=$(sed -n 's/^Exec=//p' "$entry")
set -f
set --
for word in $exec_line; do
  case "$word" in
    %s) set -- "$@" 128 ;;
    %i) set -- "$@" "$input" ;;
    %o) set -- "$@" "$output" ;;
    %u) set -- "$@" "file://$input" ;;
    *) set -- "$@" "$word" ;;
  esac
done
set +f
echo "running: $*"
bwrap --ro-bind /usr /usr --symlink usr/lib /lib --symlink usr/lib64 /lib64 --symlink usr/bin /bin \
  --ro-bind "$prefix" "$prefix" --ro-bind "$input" "$input" --bind "$tmp/out" "$tmp/out" \
  --proc /proc --dev /dev --unshare-all --die-with-parent --clearenv "$@" >"$tmp/sandbox.out" 2>&1
rc=$?
check "it exits with 0 (exit $rc: $(head -c 200 "$tmp/sandbox.out"))" test "$rc" = 0
set -- $(identify -format '%w %h %[channels]' "$output" 2>/dev/null)
check "it writes an RGBA PNG whose larger side is 128 ($*)" test "${3:-}" = srgba -a \( "${1:-0}" = 128 -o "${2:-0}" = 128 \)
drawn=$(convert "$output" -alpha extract -threshold 50% -format '%[fx:round(mean * w * h)]' info: 2>/dev/null)
check "... with the model drawn over much of it ($drawn of ${1:-0} x ${2:-0} pixels)" \
  test "${drawn:-0}" -gt $((${1:-0} * ${2:-0} / 4))
check "... and nothing else in the output folder" test "$(ls -A "$tmp/out")" = thumb.png

exit $status
