#!/bin/sh
# stlsnap over many models in one run: which pictures a table of names gives
# (nested folders, a file given twice, spaces and non-ASCII names, lists on
# standard input, bad files, a folder without models, outputs that cannot be
# written), with their lines and exit codes; each picture the single run's,
# byte for byte, at several team sizes; --update as make judges times; an
# interrupted run leaves only whole pictures; and the file managers' cache
# as their own library reads it. Needs no X screen.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
need "$stlsnap" "$make_stl"
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3

. "$STLVIEW_SOURCE/tests/e2e/batch_models.sh"

lib=$tmp/lib
batch_library "$lib" "ünï €.stl"
mkdir -p "$tmp/other" "$tmp/pics"
cp "$lib/a.stl" "$tmp/other/a.stl"

# One run: its exit code in rc, its lines on standard error (the summary
# apart) sorted in lines, the files under the output folder in files.
batch() { # output-folder stlsnap-arguments...
  out=$1; shift
  rm -rf "$out"
  (cd "$tmp" && "$stlsnap" "$@") </dev/null >"$tmp/b.out" 2>"$tmp/b.err"
  rc=$?
  summary=$(grep '^stlsnap: [0-9]* written' "$tmp/b.err")
  lines=$(grep -v '^stlsnap: [0-9]* written' "$tmp/b.err" | sort)
  files=$( [ -d "$out" ] && (cd "$out" && find . -type f | sort))
}

# One row: the files, the lines and the exit code that the arguments give.
row() { # description want-rc want-files want-lines stlsnap-arguments... (run in $tmp, output O)
  d=$1 want_rc=$2 want_files=$3 want_lines=$4; shift 4
  batch "$tmp/O" "$@"
  want_files=$(printf '%s' "$want_files" | tr '|' '\n' | sed '/^$/d' | sort)
  want_lines=$(printf '%s' "$want_lines" | tr '|' '\n' | sed '/^$/d' | sort)
  if [ "$rc" = "$want_rc" ] && [ "$files" = "$want_files" ] && [ "$lines" = "$want_lines" ]; then
    ok "$d"
  else
    fail "$d: exit $rc (want $want_rc), files [$files] (want [$want_files]), lines [$lines] (want [$want_lines])"
  fi
}

echo "== names, lines and exit codes"
bad_lines="stlsnap: lib/empty.stl: empty file|stlsnap: lib/garbage.stl: not an STL model: its facet count is -1|stlsnap: lib/hello.stl: no facets in it"
row "a folder of nested models and bad files, a file also given directly" 1 \
  "./a.png|./nested/deeper/b.png|./with space/ünï €.png" "$bad_lines" --out O lib lib/a.stl
row "a file given twice and under another name is drawn once" 0 "./a.png" "" --out O lib/a.stl lib/a.stl ./lib/a.stl
printf 'lib/nested\0lib/with space/ünï €.stl\0' >"$tmp/list0"
row "a folder and a file from a NUL-separated list" 0 "./deeper/b.png|./ünï €.png" "" --out O --from list0 -0
printf 'lib/a.stl\r\n\nlib/nested/deeper/b.STL\n' >"$tmp/lines"
row "names one a line, CRLF and blank lines" 0 "./a.ppm|./b.ppm" "" --out O --from lines --format ppm
row "a folder without models" 1 "" "stlsnap: nomodels: no STL models in it" --out O nomodels
row "a name that is not there" 1 "" "stlsnap: nothere.stl: No such file or directory" --out O nothere.stl
row "two models whose pictures would have one name" 1 "./a.png" \
  "stlsnap: other/a.stl: its picture O/a.png would be that of lib/a.stl" --out O lib/a.stl other/a.stl
row "an output folder in place of a file" 1 "" \
  "stlsnap: lib/a.stl: cannot make the folder of lib/readme.txt/a.png: Not a directory" --out lib/readme.txt lib/a.stl

# Standard input, fed through a pipe as find -print0 would.
rm -rf "$tmp/O"
printf 'lib/nested\0lib/with space/ünï €.stl\0' | (cd "$tmp" && "$stlsnap" --out O --from - -0) 2>"$tmp/b.err"
rc=$?
check "--from - -0 reads standard input" sh -c "[ $rc = 0 ] && [ -f '$tmp/O/deeper/b.png' ] && [ -f '$tmp/O/ünï €.png' ]"

for bad in "--out O --format gif lib" "--out O --cache-thumbnails lib" "--out O" "--out O --thumbnail 64 --format ppm lib" \
  "--out O --frames 0 lib" "--out O --sizes large lib" "--cache-thumbnails --turn x:1 lib" \
  "--format ppm lib/a.stl x.ppm" "--update lib/a.stl x.png" "--out O -0 lib"; do
  # shellcheck disable=SC2086
  batch "$tmp/O" $bad
  check "bad options \"$bad\" exit with 2 and a pointer to --help" sh -c "[ $rc = 2 ] && grep -q -- '--help' '$tmp/b.err'"
done

# Files the run cannot read or write, where permissions hold: as another user.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1; then
  mkdir -p "$tmp/perm/in" "$tmp/perm/ro"
  cp "$lib/a.stl" "$tmp/perm/in/locked.stl"
  cp "$lib/a.stl" "$tmp/perm/in/open.stl"
  chmod 000 "$tmp/perm/in/locked.stl"
  chmod 555 "$tmp/perm/ro"
  chmod 777 "$tmp/perm"
  chmod 755 "$tmp"
  as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
  (cd "$tmp/perm" && as_nobody "$stlsnap" --out out in) 2>"$tmp/p.err"
  rc=$?
  check "an unreadable model is one line, the others are drawn" sh -c \
    "[ $rc = 1 ] && [ -f '$tmp/perm/out/open.png' ] && [ ! -e '$tmp/perm/out/locked.png' ] &&
     grep -qx 'stlsnap: in/locked.stl: cannot read it: Permission denied' '$tmp/p.err'"
  (cd "$tmp/perm" && as_nobody "$stlsnap" --out ro in/open.stl) 2>"$tmp/p.err"
  rc=$?
  check "an output folder that cannot be written is one line a model" sh -c \
    "[ $rc = 1 ] && grep -qx 'stlsnap: in/open.stl: cannot write ro/open.png: Permission denied' '$tmp/p.err' &&
     [ -z \"\$(ls -A '$tmp/perm/ro')\" ]"
else
  echo "skip: permissions (not root, or no setpriv to become another user)"
fi

echo "== the pictures of single runs"
model torus 400000 100 "$tmp/pics/large.stl"   # 20 MB: drawn by the whole team
cp "$lib/a.stl" "$lib/nested/deeper/b.STL" "$tmp/pics/"
cp "$lib/with space/ünï €.stl" "$tmp/pics/ünï €.stl"
mkdir -p "$tmp/single"
# Keys and drags in the last frame are latched but never handled: a model
# drawn after them in the same worker must not see them.
for opts in "" "--thumbnail 64" "--fit --turn x:10 --frames 2 --keys 1:enter" \
  "--frames 3 --keys 1:x,2:drag:30:-10,3:kp+,3:drag:40:0"; do
  ext=ppm
  format="--format ppm"
  case "$opts" in --thumbnail*) ext=png format="" ;; esac
  for m in "$tmp"/pics/*; do
    name=$(basename "$m" | sed 's/\.[sS][tT][lL]$//')
    # shellcheck disable=SC2086
    "$stlsnap" $opts "$m" "$tmp/single/$name.$ext" >/dev/null 2>&1 || fail "single run of $name with [$opts]"
  done
  for threads in 1 3 5; do
    # shellcheck disable=SC2086
    batch "$tmp/B" --threads $threads $opts $format --out B pics
    differ=""
    for m in "$tmp"/pics/*; do
      name=$(basename "$m" | sed 's/\.[sS][tT][lL]$//')
      cmp -s "$tmp/single/$name.$ext" "$tmp/B/$name.$ext" || differ="$differ $name"
    done
    check "[$opts] on $threads workers: every picture is the single run's file (differ:$differ)" \
      sh -c "[ $rc = 0 ] && [ -z '$differ' ] && [ \$(echo '$files' | wc -l) = 4 ]"
  done
  rm -f "$tmp"/single/*
done

echo "== --update"
batch "$tmp/U" --format ppm --out U lib
for f in a nested/deeper/b "with space/ünï €"; do touch -d '2020-01-01 00:00:00' "$tmp/U/$f.ppm"; done
touch -d '2019-06-01' "$lib/a.stl"                          # older than its picture: skipped
touch -d '2021-06-01' "$lib/nested/deeper/b.STL"            # newer: drawn again
touch -d '2020-01-01 00:00:00' "$lib/with space/ünï €.stl"  # as old: skipped, as make does
(cd "$tmp" && "$stlsnap" --update --format ppm --out U lib) 2>"$tmp/u.err"
rc=$?
changed=$(cd "$tmp/U" && find . -type f -newermt '2020-06-01' | sort)
check "--update draws exactly the models newer than their pictures" sh -c \
  "[ $rc = 1 ] && [ '$changed' = './nested/deeper/b.ppm' ] && grep -q '^stlsnap: 1 written, 2 skipped, 3 failed' '$tmp/u.err'"
rm "$tmp/U/a.ppm"
(cd "$tmp" && "$stlsnap" --update --format ppm --out U lib) 2>"$tmp/u.err"
check "--update draws a picture that is missing" sh -c \
  "[ -f '$tmp/U/a.ppm' ] && grep -q '^stlsnap: 1 written, 2 skipped' '$tmp/u.err'"

echo "== an interrupted run"
mkdir -p "$tmp/many"
model torus 200000 100 "$tmp/many/m000.stl"
for i in $(seq 1 39); do cp "$tmp/many/m000.stl" "$tmp/many/m$(printf %03d "$i").stl"; done
"$stlsnap" --frames 2 "$tmp/many/m000.stl" "$tmp/whole.ppm" || fail "single run of the torus"
rm -rf "$tmp/I"
"$stlsnap" --threads 3 --frames 2 --format ppm --out "$tmp/I" "$tmp/many" 2>"$tmp/i.err" &
pid=$!
for _ in $(seq 200); do [ -n "$(ls "$tmp/I" 2>/dev/null)" ] && break; sleep 0.02; done
kill -TERM "$pid"
wait "$pid" 2>/dev/null
rc=$?
written=$(ls "$tmp/I" | wc -l)
bad=""
for f in "$tmp"/I/*; do cmp -s "$f" "$tmp/whole.ppm" || bad="$bad $(basename "$f")"; done
check "SIGTERM ends the run as the signal does, in the middle ($written of 40 written)" sh -c \
  "[ $rc = 143 ] && [ $written -gt 0 ] && [ $written -lt 40 ]"
check "only whole pictures are left, and no other file (not whole:$bad)" sh -c \
  "[ -z '$bad' ] && [ -z \"\$(ls '$tmp/I' | grep -v '^m[0-9]*\.ppm\$')\" ]"
check "no process of the run is left" sh -c "! pgrep -f '[s]tlsnap .*$tmp/many' >/dev/null"

echo "== the file managers' cache"
cache=$tmp/cache
c=$tmp/cachelib
mkdir -p "$c/odd #%;?[x]" "$c/ünï"
cp "$lib/a.stl" "$c/odd #%;?[x]/it's (1).stl"
cp "$lib/nested/deeper/b.STL" "$c/ünï/€ b.STL"
cp "$lib/with space/ünï €.stl" "$c/plain.stl"
cp "$lib/empty.stl" "$lib/garbage.stl" "$c/"
for size in 128 256 512; do
  for m in "$c/odd #%;?[x]/it's (1).stl" "$c/ünï/€ b.STL" "$c/plain.stl"; do
    "$stlsnap" --thumbnail $size "$m" "$m.$size.png" || fail "single thumbnail of $m"
  done
done
(cd "$c/ünï" && XDG_CACHE_HOME=$cache "$stlsnap" --cache-thumbnails --sizes normal,large,x-large .. 2>"$tmp/c.err")
rc=$?
check "the cache: bad files are lines, the run goes on" sh -c "[ $rc = 1 ] && grep -q '^stlsnap: 3 written, 0 skipped, 2 failed' '$tmp/c.err'"
# A second implementation of the names, and the conventions' rules field by field.
cat >"$tmp/cache_check.py" <<'EOF'
import hashlib, os, stat, struct, sys, urllib.parse
from PIL import Image
cache, folder = sys.argv[1], sys.argv[2]
sizes = {"normal": 128, "large": 256, "x-large": 512}
bad = []
def uri_of(path):
    return "file://" + urllib.parse.quote(path.encode(), safe="/!$&'()*+,:=@~")
def texts(png):
    data, out, at = open(png, "rb").read(), {}, 8
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"tEXt":
            key, _, text = data[at + 8:at + 8 + n].partition(b"\0")
            out[key.decode("latin-1")] = text.decode("latin-1")
        if kind == b"IDAT" and not out:
            bad.append(png + ": text after the pixels")
        at += 12 + n
    return out
def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)
for d in ["", "fail", "fail/stlview"] + list(sizes):
    if mode(os.path.join(cache, "thumbnails", d)) != 0o700:
        bad.append("folder %s is %o" % (d, mode(os.path.join(cache, "thumbnails", d))))
try:
    import gi
    gi.require_version("GLib", "2.0")
    from gi.repository import GLib
except (ImportError, ValueError):
    GLib = None
for root, _, names in os.walk(folder):
    for name in names:
        if not name.lower().endswith(".stl"):
            continue
        path = os.path.join(root, name)
        uri = uri_of(path)
        if GLib and GLib.filename_to_uri(path, None) != uri:
            bad.append("the URI of %s is %s to GLib" % (uri, GLib.filename_to_uri(path, None)))
        md5 = hashlib.md5(uri.encode()).hexdigest()
        st = os.stat(path)
        failed = st.st_size == 0 or name == "garbage.stl"
        kinds = {"fail/stlview": None} if failed else sizes
        for kind, pixels in kinds.items():
            png = os.path.join(cache, "thumbnails", kind, md5 + ".png")
            if not os.path.exists(png):
                bad.append("no %s/%s.png for %s" % (kind, md5, path))
                continue
            if mode(png) != 0o600:
                bad.append("%s is %o" % (png, mode(png)))
            t = texts(png)
            want = {"Thumb::URI": uri, "Thumb::MTime": str(int(st.st_mtime))}
            if pixels:
                want.update({"Thumb::Size": str(st.st_size), "Thumb::Mimetype": "model/stl"})
            for key, value in want.items():
                if t.get(key) != value:
                    bad.append("%s: %s is %r, not %r" % (png, key, t.get(key), value))
            if pixels:
                mine = Image.open(png)
                single = Image.open(path + ".%d.png" % pixels)
                if mine.mode != "RGBA" or mine.size != single.size or mine.tobytes() != single.tobytes():
                    bad.append("%s is not the thumbnail of stlsnap --thumbnail %d" % (png, pixels))
        if failed and any(os.path.exists(os.path.join(cache, "thumbnails", k, md5 + ".png")) for k in sizes):
            bad.append("a thumbnail for the bad %s" % path)
if bad:
    print("\n".join(bad))
sys.exit(1 if bad else 0)
EOF
if $py -c 'import PIL' 2>/dev/null; then
  check "names, chunks, modes and pictures as the conventions give them" $py "$tmp/cache_check.py" "$cache" "$c"
else
  echo "skip: the cache's fields (no Pillow for $py)"
fi
# The desktop's own reader, as the GNOME file manager asks it.
cat >"$tmp/factory.py" <<'EOF'
import os, sys
import gi
gi.require_version("GnomeDesktop", "3.0")
from gi.repository import GnomeDesktop, GLib
sizes = {"normal": GnomeDesktop.DesktopThumbnailSize.NORMAL, "large": GnomeDesktop.DesktopThumbnailSize.LARGE,
         "x-large": GnomeDesktop.DesktopThumbnailSize.XLARGE}
missing = []
for path in sys.argv[1:]:
    uri = GLib.filename_to_uri(path, None)
    mtime = int(os.stat(path).st_mtime)
    for name, size in sizes.items():
        if not GnomeDesktop.DesktopThumbnailFactory.new(size).lookup(uri, mtime):
            missing.append(name + " " + path)
if missing:
    print("\n".join(missing))
sys.exit(1 if missing else 0)
EOF
if $py -c 'import gi; gi.require_version("GnomeDesktop", "3.0"); from gi.repository import GnomeDesktop' 2>/dev/null; then
  check "GnomeDesktop's thumbnail factory finds every thumbnail valid" env XDG_CACHE_HOME="$cache" $py "$tmp/factory.py" \
    "$c/odd #%;?[x]/it's (1).stl" "$c/ünï/€ b.STL" "$c/plain.stl"
else
  echo "skip: GnomeDesktop's thumbnail factory (gir1.2-gnomedesktop-3.0 not installed for $py)"
fi
before=$(ls -li --time-style=full-iso "$cache/thumbnails/large")
XDG_CACHE_HOME=$cache "$stlsnap" --cache-thumbnails --sizes normal,large,x-large "$c" 2>"$tmp/c.err"
check "a second run keeps every current thumbnail" sh -c \
  "grep -q '^stlsnap: 0 written, 3 skipped, 2 failed' '$tmp/c.err' &&
   [ \"\$(ls -li --time-style=full-iso '$cache/thumbnails/large')\" = '$before' ]"
touch -d '2022-02-02' "$c/plain.stl"
XDG_CACHE_HOME=$cache "$stlsnap" --cache-thumbnails --sizes normal,large,x-large "$c" 2>"$tmp/c.err"
if $py -c 'import PIL' 2>/dev/null; then
  check "a changed file's thumbnails are made again" sh -c \
    "grep -q '^stlsnap: 1 written, 2 skipped, 2 failed' '$tmp/c.err' && $py '$tmp/cache_check.py' '$cache' '$c'"
fi
exit $status
