#!/bin/sh
# The shell's thumbnail provider under Wine, in both bitnesses: registered
# for all users (regsvr32 /i:machine, since Wine's COM finds in-process
# servers under HKLM only) and asked through COM as the shell asks, for a
# table of models; each bitmap equals `stlsnap --thumbnail SIZE` in
# premultiplied BGRA, and the files with nothing to draw or too large a count
# get their failure codes. Threads of one host, and two hosts, asking at
# once get the right pictures. The per-user registration writes its HKCU keys
# and the unregistration removes them. Needs no X screen.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
w32=${STLVIEW_WINDOWS_BUILD:?STLVIEW_WINDOWS_BUILD must name the windows build directory}
w64=${STLVIEW_WINDOWS64_BUILD:?STLVIEW_WINDOWS64_BUILD must name the windows64 build directory}
need "$stlsnap" "$make_stl" "$w32/wine-run.sh" "$w64/wine-run.sh"
for f in "$w32/thumbprovider/stlthumb32.dll" "$w32/thumbprovider/thumb_host.exe" \
         "$w64/thumbprovider/stlthumb64.dll" "$w64/thumbprovider/thumb_host.exe"; do
  [ -f "$f" ] || { echo "FAIL: $f is not built"; exit 1; }
done
clsid='{eced3c84-3a60-4fde-8bc1-7ba393bf234b}'
handler='{e357fccd-a995-4576-b01f-234630154e96}'
cd "$tmp" || exit 1

echo "== models"
model torus 3000 70 torus.stl
model letter 400 60 letter.stl
"$make_stl" --text sphere 1500 sphere_text.stl 90 || exit 1
# Beyond 8 MB, made on a team of workers, the text read in parts at once.
model torus 200000 70 big.stl
"$make_stl" --text sphere 50000 big_text.stl 90 || exit 1
model cube 12 0.001 speck.stl
model torus 800 1000000 huge.stl
head -c 2084 torus.stl >truncated.stl  # the count says 3000, 40 records follow
: >empty.stl
head -c 84 /dev/zero >none.stl
# A cube whose first facet's vertices are NaN, and one all NaN.
cp speck.stl nan_one.stl
printf '\000\000\300\177%.0s' 1 2 3 4 5 6 7 8 9 | dd of=nan_one.stl bs=1 seek=96 conv=notrunc 2>/dev/null
{ head -c 80 /dev/zero; printf '\002\000\000\000'
  for _ in 1 2; do printf '\000\000\300\177%.0s' 1 2 3 4 5 6 7 8 9 10 11 12; printf '\000\000'; done; } >nan_all.stl
{ head -c 80 /dev/zero; printf '\377\377\377\377'; head -c 500 /dev/zero; } >negative_count.stl
printf 'solid x\nfacet normal 0 0 1\n outer loop\n vertex 1 2\nendsolid x\n' >broken_text.stl
yes 'garbage 1.5 nan 7' | head -c 5000 >garbage.stl

# stlsnap's thumbnail as the provider's bitmap: int32 width and height, then
# premultiplied B, G, R, A bytes (each colour times alpha / 255, rounded).
to_bgra() { # in.png out.bgra
  set -- "$1" "$2" $(identify -format '%w %h' "$1")
  convert "$1" -depth 8 rgba:- | python3 -c '
import struct, sys
w, h = int(sys.argv[1]), int(sys.argv[2])
rgba = sys.stdin.buffer.read()
out = bytearray(struct.pack("<ii", w, h))
for i in range(0, len(rgba), 4):
    r, g, b, a = rgba[i:i + 4]
    out += bytes(((b * a + 127) // 255, (g * a + 127) // 255, (r * a + 127) // 255, a))
sys.stdout.buffer.write(out)' "$3" "$4" >"$2"
}

# The reference of MODEL at SIZE: "picture" with SIZE.MODEL.bgra, or
# "nothing" when stlsnap draws nothing (one transparent pixel).
reference() { # model size
  "$stlsnap" --thumbnail "$2" "$1" "ref.png" >/dev/null 2>&1 || { echo "FAIL: stlsnap $1"; exit 1; }
  if [ "$(identify -format '%w %h %[fx:maxima.a]' ref.png)" = "1 1 0" ]; then
    echo nothing
  else
    to_bgra ref.png "$2.$1.bgra"
    echo picture
  fi
}

# CASE SIZE MODEL [HR [HR32]]: the expected hr from stlsnap unless given
# (- for stlsnap's), and for the 32-bit build where it differs. The garbage's
# count field ("nan ") needs 88 GB of facets: more than a 32-bit size holds,
# so the 32-bit build refuses it for memory, as its viewer does, where the
# 64-bit build reads the 98 records there are.
cases="
torus 256 torus.stl
letter 256 letter.stl
text 256 sphere_text.stl
big 256 big.stl
big_text 200 big_text.stl
small 16 letter.stl
odd 100 torus.stl
largest 1024 letter.stl
speck 256 speck.stl
huge 256 huge.stl
truncated 256 truncated.stl
nan_one 256 nan_one.stl
garbage 256 garbage.stl - 0x8007000E
empty 256 empty.stl
none 256 none.stl
nan_all 256 nan_all.stl
broken_text 256 broken_text.stl
negative_count 256 negative_count.stl 0x8007000E
"
echo "$cases" | while read -r name size file hr hr32; do
  [ -n "$name" ] || continue
  kind=$(reference "$file" "$size")
  if [ -n "$hr" ] && [ "$hr" != - ]; then :
  elif [ "$kind" = picture ]; then hr=0x00000000
  else hr=0x80004005; fi
  echo "$name $size $file $hr ${hr32:-$hr}"
done >table
check "the table has pictures and failures" \
  test "$(grep -c ' 0x00000000 ' table)" -ge 10 -a "$(grep -c ' 0x8[0-9A-F]* 0x' table)" -ge 5

# Runs the host (RUN HOST ARGS...), its output without CRs in host.out.
# Wine's launcher now and then fails to start a program on a busy machine
# ("ShellExecuteEx failed", about once in a few hundred starts here): the
# host never ran then, so it is started again.
run_host() {
  "$@" </dev/null 2>/dev/null | tr -d '\r' >host.out
  if grep -q "ShellExecuteEx failed" host.out; then
    "$@" </dev/null 2>/dev/null | tr -d '\r' >host.out
  fi
}

# Asks through COM (or with --dll) and checks the hr and the bitmap.
ask() { # label run host name size file hr [--dll DLL]
  label=$1 run=$2 host=$3 name=$4 size=$5 file=$6 want=$7
  shift 7
  rm -f "got.$name.bgra"
  run_host "$run" "$host" "$@" "$file" "$size" "got.$name.bgra"
  got=$(cat host.out)
  if [ "$got" != "hr=$want" ]; then
    fail "$label, $name: $got (want hr=$want)"
  elif [ "$want" != 0x00000000 ]; then
    ok "$label, $name: hr=$want"
  elif cmp -s "got.$name.bgra" "$size.$file.bgra"; then
    ok "$label, $name at $size: the bitmap equals stlsnap's ($(od -An -t d4 -N 8 "got.$name.bgra" | xargs))"
  else
    fail "$label, $name at $size: the bitmap differs from stlsnap's"
  fi
}

# The whole table, then sizes beyond stlsnap's: 2000 is made at 1024, 8
# fits 8 x 8, 0 is refused.
table() { # bits label run host [--dll DLL]
  bits=$1 label=$2 run=$3 host=$4
  shift 4
  extra="$*"
  while read -r name size file hr hr32; do
    [ "$bits" = 32 ] && hr=$hr32
    ask "$label" "$run" "$host" "$name" "$size" "$file" "$hr" $extra
  done <table
  run_host "$run" "$host" $extra letter.stl 2000 got.beyond.bgra
  check "$label: size 2000 gives the 1024 picture" cmp -s got.beyond.bgra 1024.letter.stl.bgra
  run_host "$run" "$host" $extra letter.stl 8 got.tiny.bgra
  set -- $(od -An -t d4 -N 8 got.tiny.bgra)
  check "$label: size 8 gives a picture within 8 x 8 (${1:-?} x ${2:-?})" \
    test "$(cat host.out)" = hr=0x00000000 -a "${1:-9}" -le 8 -a "${2:-9}" -le 8 -a \( "${1:-}" = 8 -o "${2:-}" = 8 \)
  run_host "$run" "$host" $extra letter.stl 0 got.zero.bgra
  check "$label: size 0 is refused (E_INVALIDARG)" test "$(cat host.out)" = hr=0x80070057
}

# Four threads of one host at once, on different models and sizes, while a
# second host does the same in another order.
at_once() { # label run host
  "$2" "$3" torus.stl 256 b1.bgra torus.stl 100 b2.bgra sphere_text.stl 256 b3.bgra huge.stl 256 b4.bgra \
    </dev/null >/dev/null 2>&1 &
  other=$!
  "$2" "$3" huge.stl 256 a4.bgra sphere_text.stl 256 a3.bgra torus.stl 100 a2.bgra torus.stl 256 a1.bgra \
    </dev/null 2>/dev/null | tr -d '\r' >threads.out
  wait "$other"
  check "$1: four threads of a host all succeed" test "$(grep -c '^hr=0x00000000$' threads.out)" = 4
  for k in a b; do
    same=0
    cmp -s ${k}1.bgra 256.torus.stl.bgra && cmp -s ${k}2.bgra 100.torus.stl.bgra &&
      cmp -s ${k}3.bgra 256.sphere_text.stl.bgra && cmp -s ${k}4.bgra 256.huge.stl.bgra && same=1
    check "$1: host $k's four pictures made at once equal stlsnap's" test $same = 1
  done
}

# A key's values as `reg query` prints them, or nothing.
reg_values() { # run key [/reg:64]
  "$1" reg query "$2" ${3:-} </dev/null 2>/dev/null | tr -d '\r' | grep 'REG_SZ'
}

# Per-user registration: the HKCU keys, then none after unregistration.
per_user() { # label run dll [/reg:64]
  label=$1 run=$2 dll=$3 view=${4:-}
  "$run" regsvr32 /s "$dll" </dev/null >/dev/null 2>&1
  check "$label: regsvr32 registers per user" test $? = 0
  server=$(reg_values "$run" "HKCU\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" $view)
  printf "%s\n" "$server"
  check "$label: InprocServer32 names the DLL" matches "$server" -i "(Default).*REG_SZ.*$(basename "$dll")"
  check "$label: ThreadingModel is Apartment" matches "$server" 'ThreadingModel.*REG_SZ.*Apartment'
  shellex=$(reg_values "$run" "HKCU\\Software\\Classes\\.stl\\ShellEx\\$handler" $view)
  check "$label: .stl's thumbnail handler is the class" matches "$shellex" -i "$clsid"
  "$run" regsvr32 /s /u "$dll" </dev/null >/dev/null 2>&1
  check "$label: regsvr32 /u unregisters" test $? = 0
  check "$label: no class key left" test -z "$(reg_values "$run" "HKCU\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" $view)"
  check "$label: no handler key left" test -z "$(reg_values "$run" "HKCU\\Software\\Classes\\.stl\\ShellEx\\$handler" $view)"
}

bitness() { # bits build
  bits=$1 dir=$2/thumbprovider run=$2/wine-run.sh
  host=$dir/thumb_host.exe dll=$dir/stlthumb$bits.dll
  echo "== $bits-bit"
  "$run" regsvr32 /s /i:machine "$dll" </dev/null >/dev/null 2>&1
  check "$bits-bit: regsvr32 /i:machine registers" test $? = 0
  table "$bits" "$bits-bit through COM" "$run" "$host"
  ask "$bits-bit through the DLL" "$run" "$host" torus 256 torus.stl 0x00000000 --dll "$dll"
  ask "$bits-bit through the DLL" "$run" "$host" empty 256 empty.stl 0x80004005 --dll "$dll"
  at_once "$bits-bit" "$run" "$host"
  "$run" regsvr32 /s /u /i:machine "$dll" </dev/null >/dev/null 2>&1
  check "$bits-bit: regsvr32 /u /i:machine unregisters" test $? = 0
  ask "$bits-bit unregistered" "$run" "$host" torus 256 torus.stl 0x80040154
}

bitness 32 "$w32"
per_user "32-bit" "$w32/wine-run.sh" "$w32/thumbprovider/stlthumb32.dll"
bitness 64 "$w64"
per_user "64-bit" "$w64/wine-run.sh" "$w64/thumbprovider/stlthumb64.dll" /reg:64
exit $status
