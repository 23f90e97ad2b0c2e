#!/bin/sh
# The program's entry as a process, in both builds: each failure message byte
# for byte on standard output, nothing on standard error, exit code 0, and no
# window (a run that does not end on its own is a failure). Under Wine also the
# program's wildcard expansion, names in other scripts, and the program file's
# imports, header flags and icon.
#
# Line ends: the Windows C runtime writes standard output in text mode, so the
# message's leading "\n" arrives as "\r\n" there (as it does on Windows itself
# when the output goes to a pipe or a file). The native build writes "\n".
set -u
: "${STLVIEW_BUILD:?}" "${STLVIEW_SOURCE:?}" "${STLVIEW_WINDOWS_BUILD:?}"
native="$STLVIEW_BUILD/viewer/stlview"
windows="$STLVIEW_WINDOWS_BUILD/viewer/stlview.exe"
wine_run="$STLVIEW_WINDOWS_BUILD/wine-run.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A binary STL file: an 80-byte header, the count given as four octal-escaped
# little-endian bytes, and one 50-byte record.
stl_with_count() {
    head -c 80 /dev/zero >"$1"
    printf "$2" >>"$1"
    head -c 50 /dev/zero >>"$1"
}

# run_case WHAT EXPECTED-STDOUT COMMAND...: runs in the current directory.
run_case() {
    what=$1
    want=$2
    shift 2
    printf '%s' "$want" >"$work/want"
    timeout 20 "$@" >"$work/out" 2>"$work/err" </dev/null
    rc=$?
    if [ "$rc" = 124 ]; then
        fail "$what: did not end within 20 s (a window opened?)"
        return
    fi
    [ "$rc" = 0 ] || fail "$what: exit code $rc, want 0"
    if ! cmp -s "$work/want" "$work/out"; then
        fail "$what: standard output differs"
        echo "  want:"; od -c "$work/want" | sed 's/^/    /'
        echo "  got:"; od -c "$work/out" | sed 's/^/    /'
    fi
    if [ -s "$work/err" ]; then
        fail "$what: wrote to standard error"
        sed 's/^/    /' "$work/err"
    fi
}

stl_with_count "$work/minus_one.stl" '\377\377\377\377'
stl_with_count "$work/min_int.stl" '\000\000\000\200'
stl_with_count "$work/max_int.stl" '\377\377\377\177'
stl_with_count "$work/unrepresentable.stl" '\126\125\125\005'  # 89478486: x 48 > 2^32 - 1

# Messages: the same in both builds but for the line end.
messages() {
    nl=$1
    shift
    run_case "$* no argument" "${nl}Usage: Input a STL file" "$@"
    run_case "$* two arguments" "${nl}Usage: Input a STL file" "$@" "$work/minus_one.stl" "$work/min_int.stl"
    run_case "$* three arguments" "${nl}Usage: Input a STL file" "$@" a b c
    run_case "$* nonexistent file" "${nl}Unable to Open FILE" "$@" "$work/no such file.stl"
    run_case "$* a directory" "${nl}Unable to Open FILE" "$@" "$work"
    run_case "$* count -1" "${nl}Unable to allocate Memory for -1 Facets" "$@" "$work/minus_one.stl"
    run_case "$* count 2^31" "${nl}Unable to allocate Memory for -2147483648 Facets" "$@" "$work/min_int.stl"
    # --fit, anywhere before the file or after it, takes one file; the messages are the same.
    run_case "$* --fit, nonexistent file" "${nl}Unable to Open FILE" "$@" --fit "$work/no such file.stl"
    run_case "$* --fit, count -1" "${nl}Unable to allocate Memory for -1 Facets" "$@" --fit "$work/minus_one.stl"
    run_case "$* --fit and two files" "${nl}Usage: Input a STL file" "$@" --fit a b
    run_case "$* a file, then --fit" "${nl}Unable to allocate Memory for -1 Facets" "$@" "$work/minus_one.stl" --fit
    run_case "$* --fit alone" "${nl}Usage: Input a STL file" "$@" --fit
    run_case "$* --fit after -- is a file name" "${nl}Unable to Open FILE" "$@" -- --fit
}

lf='
'
crlf=$(printf '\r')$lf

if [ -x "$native" ]; then
    messages "$lf" "$native"
else
    fail "no native program at $native"
fi

if [ ! -f "$windows" ] || [ ! -x "$wine_run" ]; then
    fail "no Windows program at $windows (or no $wine_run)"
    echo "$failures failure(s)"
    exit 1
fi

messages "$crlf" "$wine_run" "$windows"
# A 32-bit size_t cannot hold these counts' storage.
run_case "stlview.exe count 2^31 - 1" "${crlf}Unable to allocate Memory for 2147483647 Facets" \
    "$wine_run" "$windows" "$work/max_int.stl"
run_case "stlview.exe count 89478486" "${crlf}Unable to allocate Memory for 89478486 Facets" \
    "$wine_run" "$windows" "$work/unrepresentable.stl"
# A file beyond 4 GB (sparse: it takes no disk) whose count the 32-bit program
# can represent but not hold: its size must be read in 64 bits, or it wraps to
# a few million records and the program opens a window on them.
head -c 80 /dev/zero >"$work/beyond_4gb.stl"
printf '\200\101\040\005' >>"$work/beyond_4gb.stl"  # 86,000,000
if truncate -s $((84 + 50 * 86000000)) "$work/beyond_4gb.stl" 2>/dev/null; then
    run_case "stlview.exe file beyond 4 GB" "${crlf}Unable to allocate Memory for 86000000 Facets" \
        "$wine_run" "$windows" "$work/beyond_4gb.stl"
fi
rm -f "$work/beyond_4gb.stl"

# Wildcards, expanded by the program, not the shell (the patterns are
# quoted). Every file that a pattern can match has a negative count, so the
# allocation message proves which one file was opened.
mkdir "$work/one" "$work/two"
stl_with_count "$work/one/only.stl" '\373\377\377\377'       # -5
cp "$work/one/only.stl" "$work/one/only.txt"
stl_with_count "$work/two/first.stl" '\372\377\377\377'      # -6
stl_with_count "$work/two/second.stl" '\371\377\377\377'     # -7
cd "$work/one" || exit 1
run_case "one match" "${crlf}Unable to allocate Memory for -5 Facets" "$wine_run" "$windows" '*.stl'
run_case "one match, any case" "${crlf}Unable to allocate Memory for -5 Facets" "$wine_run" "$windows" 'ONLY.S?L'
run_case "no match stays literal" "${crlf}Unable to Open FILE" "$wine_run" "$windows" 'none*.stl'
cd "$work/two" || exit 1
run_case "two matches" "${crlf}Usage: Input a STL file" "$wine_run" "$windows" '*.stl'
run_case "one of two" "${crlf}Unable to allocate Memory for -7 Facets" "$wine_run" "$windows" 's*.stl'
cd "$work" || exit 1

# Names outside the ANSI code page, given and matched: the program reads its
# UTF-16 command line and opens by the wide name. Wine passes UTF-8 arguments
# on only in a UTF-8 locale.
mkdir "$work/names"
stl_with_count "$work/names/модель.stl" '\373\377\377\377'  # -5
stl_with_count "$work/names/模型.stl" '\372\377\377\377'    # -6
stl_with_count "$work/names/🙂 ä.stl" '\371\377\377\377'    # -7
export LC_ALL=C.UTF-8
cd "$work/names" || exit 1
for case in "a Cyrillic name|модель.stl|-5" "a CJK name|模型.stl|-6" "a CJK pattern|模*.stl|-6" \
    "a pattern matching a Cyrillic name|м?????.STL|-5" "a folder and a pattern|$work/names/*ль.stl|-5" \
    "a name beyond 16 bits a character, and a space|🙂 ä.stl|-7" "a pattern of it|🙂*|-7"; do
    IFS='|' read -r what name count <<EOF_CASE
$case
EOF_CASE
    run_case "stlview.exe, $what" "${crlf}Unable to allocate Memory for $count Facets" "$wine_run" "$windows" "$name"
done
cd "$work" || exit 1

# Only system DLLs: the C++ runtime is linked in.
imports=$(i686-w64-mingw32-objdump -p "$windows" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort)
[ -n "$imports" ] || fail "no imports found in $windows"
for dll in $imports; do
    case "$dll" in
    kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | shell32.dll) ;;
    *) fail "imports $dll" ;;
    esac
done

# Large-address-aware, so that a 64-bit system gives it 4 GB of address space.
i686-w64-mingw32-objdump -p "$windows" | sed -n '/^Characteristics/,/^$/p' |
    grep -q '^[[:space:]]*large address aware$' ||
    fail "$windows is not large-address-aware"

# One icon resource: group 500 holding one 32 x 32 image of 16 colours, the
# one that tools/make_icon.py draws.
resources=$(wrestool -l "$windows")
groups=$(echo "$resources" | grep -c -- '--type=14')
images=$(echo "$resources" | grep -c -- '--type=3 ')
[ "$groups" = 1 ] || fail "want one icon group, found $groups: $resources"
[ "$images" = 1 ] || fail "want one icon image, found $images: $resources"
echo "$resources" | grep -q -- '--type=14 --name=500 ' || fail "no icon group 500: $resources"
wrestool -x --type=14 --name=500 -o "$work/group.ico" "$windows" 2>/dev/null
listing=$(icotool -l "$work/group.ico" 2>&1)
[ "$(echo "$listing" | grep -c -- '--icon')" = 1 ] || fail "icon group: $listing"
echo "$listing" | grep -q -- '--width=32 --height=32 --bit-depth=4 --palette-size=16' ||
    fail "icon image is not 32 x 32 in 16 colours: $listing"
python3 "$STLVIEW_SOURCE/tools/make_icon.py" "$work/drawn.ico" &&
    cmp -s "$work/drawn.ico" "$STLVIEW_SOURCE/viewer/stlview.ico" ||
    fail "viewer/stlview.ico is not what tools/make_icon.py draws"
# The image itself, as stored: the .ico after its 22-byte directory.
wrestool -x --raw --type=3 -o "$work/image.bin" "$windows" 2>/dev/null
tail -c +23 "$STLVIEW_SOURCE/viewer/stlview.ico" | cmp -s - "$work/image.bin" ||
    fail "the program's icon image is not the one in viewer/stlview.ico"

if [ "$failures" != 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all entry checks passed"
