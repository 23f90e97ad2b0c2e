# Helpers shared by the end-to-end scripts (sourced, POSIX sh): a scratch
# directory, an X screen, screen-sized generated models, windows found by
# process, screenshots, picture comparison and bounded waits.
# Needs STLVIEW_BUILD (the linux build); uses $DISPLAY, else an Xvfb of its own.
set -u
build=${STLVIEW_BUILD:?STLVIEW_BUILD must name the linux build directory}
stlsnap=$build/tools/stlsnap
make_stl=$build/tools/make_stl
xclose=$build/tests/xclose
xshot=$build/tests/xshot
tmp=$(mktemp -d)
status=0
xvfb=""
running=""

cleanup() {
  for p in $running; do kill "$p" 2>/dev/null; done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

ok() { printf "ok:   %s\n" "$1"; }
fail() { printf "FAIL: %s\n" "$1"; status=1; }
check() { # description, then a command that must succeed
  d=$1; shift
  if "$@"; then ok "$d"; else fail "$d"; fi
}
matches() { # text, then grep's options and pattern: whether a line of the text matches
  text=$1; shift
  printf '%s\n' "$text" | grep -q "$@"
}
need() { # files that must be executable
  for f in "$@"; do [ -x "$f" ] || { echo "FAIL: $f is not built"; exit 1; }; done
}

# The middle of numbers one a line (the upper one of an even count).
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# A program of the Windows build: sets wbuild, run (its wine-run.sh) and exe.
wine_program() { # path under the windows build
  wbuild=${STLVIEW_WINDOWS_BUILD:?STLVIEW_WINDOWS_BUILD must name the windows build directory}
  run=$wbuild/wine-run.sh
  exe=$wbuild/$1
  need "$run"
  [ -f "$exe" ] || { echo "FAIL: $exe is not built"; exit 1; }
}

# stlsnap refuses its arguments: exit code 2, nothing on standard output and
# no $refused_image (default $tmp/o.png) written, its reason and a pointer to
# --help on standard error.
snap_refuses() { # description, then stlsnap's arguments
  d=$1; shift
  image=${refused_image:-$tmp/o.png}
  rm -f "$image"
  "$stlsnap" "$@" >"$tmp/o.out" 2>"$tmp/o.err"
  rc=$?
  if [ "$rc" = 2 ] && [ ! -s "$tmp/o.out" ] && [ ! -e "$image" ] && [ "$(wc -l <"$tmp/o.err")" = 2 ] &&
     head -n 1 "$tmp/o.err" | grep -q '^stlsnap: .' && [ "$(tail -n 1 "$tmp/o.err")" = "Try 'stlsnap --help'." ]; then
    ok "refused: $d ($(head -n 1 "$tmp/o.err"))"
  else
    fail "refused: $d (exit $rc; stderr: $(head -n 1 "$tmp/o.err"))"
  fi
}

need_x() { # an X screen large enough for the 4 x window
  need "$xshot"
  if [ -z "${DISPLAY:-}" ]; then
    Xvfb -displayfd 3 -screen 0 2560x2048x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$tmp/display")"
  fi
  screen_w=$(xwininfo -root | awk '/Width:/ {print $2}')
  screen_h=$(xwininfo -root | awk '/Height:/ {print $2}')
}

# The generator's shapes are a few units across, a few pixels at zoom 1.
model() { # shape facets scale out.stl
  "$make_stl" "$1" "$2" "$4" "$3" || { echo "FAIL: make_stl $1 $2 $4 $3"; exit 1; }
}

# floor(a / 2) for a signed a, as the windows are centred.
half_down() { if [ "$1" -ge 0 ]; then echo $(($1 / 2)); else echo $(((($1) - 1) / 2)); fi; }

geometry() { # window -> "x y w h" of its X window (the client area, with no window manager)
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

wait_geometry() { # window "x y w h" description: up to 10 s
  for _ in $(seq 100); do
    [ "$(geometry "$1")" = "$2" ] && { ok "$3: $2"; return 0; }
    sleep 0.1
  done
  fail "$3: want x y w h = $2, have $(geometry "$1")"
}

# The visible window of that title of a process, within 20 s or the tenths
# given. (--all: by default xdotool takes a window that meets any one of the
# conditions.)
find_titled() { # pid title [tenths]
  for _ in $(seq "${3:-200}"); do
    w=$(xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

find_window() { # pid [tenths] -> the visible window "Demo" of that process
  find_titled "$1" Demo "${2:-200}"
}

# A visible window of any process whose title matches the pattern, within
# 20 s: for a program that a launcher starts in a process of its own.
find_named() { # pattern
  for _ in $(seq 200); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

start() { # command... -> pid and win of its window "Demo"; gives up the script without one
  "$@" >"$tmp/run.out" 2>"$tmp/run.err" &
  pid=$!
  running="$running $pid"
  win=$(find_window "$pid") || { fail "a window Demo appears for: $*"; cat "$tmp/run.err"; exit 1; }
}

# Waits for a started process to end; sets rc (143 when it had to be killed).
# Polls rather than blocking in `wait` on a running process: dash's wait can
# miss the exit of a child that ends just as it starts, and then sleeps until
# some other child ends (a watchdog's timeout). Each poll forks a sleep, at
# which dash reaps what has ended, so `kill -0` stops seeing it.
wait_exit() { # pid seconds
  n=$(($2 * 10))
  while [ "$n" -gt 0 ] && kill -0 "$1" 2>/dev/null; do sleep 0.1; n=$((n - 1)); done
  kill "$1" 2>/dev/null
  n=50
  while [ "$n" -gt 0 ] && kill -0 "$1" 2>/dev/null; do sleep 0.1; n=$((n - 1)); done
  kill -9 "$1" 2>/dev/null
  wait "$1"
  rc=$?
  running=$(echo "$running" | tr ' ' '\n' | grep -vx "$1" | tr '\n' ' ')
}

focus() { xdotool windowfocus --sync "$1" 2>/dev/null; }
keys() { focus "$win"; xdotool key --delay 100 "$@"; }

# Read by a tool of ours: ImageMagick's import grabs the server while it
# reads, and now and then waited for an event with the grab held, which
# stopped every client (the window's own program too) for good.
shot() { # window out.png: the X window's pixels, which are the client area
  "$xshot" "$1" >"$2.ppm" 2>/dev/null && convert "$2.ppm" "png:$2" 2>/dev/null
}

differ() { # a b -> number of differing pixels ("" when the sizes differ)
  compare -metric AE "$1" "$2" null: 2>&1 | sed 's/ .*//'
}

# Polls screenshots until one equals want.png, up to `seconds`.
wait_picture() { # window want.png seconds description
  n=$(($3 * 5))
  ae="?"
  for _ in $(seq "$n"); do
    shot "$1" "$tmp/shot.png"
    ae=$(differ "$tmp/shot.png" "$2")
    [ "$ae" = 0 ] && { ok "$4"; return 0; }
    sleep 0.2
  done
  cp "$tmp/shot.png" "$tmp/last_fail.png"
  fail "$4: $ae pixels differ"
  return 1
}

# Polls until two screenshots 0.3 s apart are equal; leaves it in out.png.
wait_still() { # window out.png seconds
  shot "$1" "$2.a"
  n=$(($3 * 3))
  for _ in $(seq "$n"); do
    sleep 0.3
    shot "$1" "$2"
    [ "$(differ "$2" "$2.a")" = 0 ] && return 0
    mv "$2" "$2.a"
  done
  return 1
}

snap() { # stlsnap arguments: must succeed
  "$stlsnap" "$@" >"$tmp/snap.out" 2>&1 || { echo "FAIL: stlsnap $*: $(cat "$tmp/snap.out")"; exit 1; }
}

# Where the lit pixels are: "cx cy" in whole pixels, or "none".
centroid() { # image
  convert "$1" -colorspace gray -threshold 0 -depth 8 txt:- 2>/dev/null | awk -F'[,: ]+' '
    /^#/ {next} $0 ~ /gray\(255\)|#FFFFFF/ {sx += $1; sy += $2; n++}
    END {if (n) printf "%d %d\n", sx / n, sy / n; else print "none"}'
}

# Pixels whose red and blue differ: never grey, so a red/blue swap changes them.
not_grey() { # image -> count
  convert "$1" -fx 'r == b ? 0 : 1' -format '%[fx:round(mean * w * h)]' info: 2>/dev/null
}

# ---- Checks shared by the two programs' window scripts. They drive $win.

# A key through the window, then its state at rest compared with stlsnap's
# frame of $key_model with the same keys so far. Frame counts differ in a live
# window, so only still states are compared. Start with key_script="" and
# key_frame=1 after the opening picture has been checked as $tmp/rest.png.
press() { # xdotool-key stlsnap-key description
  keys "$1"
  key_frame=$((key_frame + 1))
  key_script="$key_script${key_script:+,}$key_frame:$2"
  cp "$tmp/want.png" "$tmp/before.png" 2>/dev/null || cp "$tmp/rest.png" "$tmp/before.png"
  snap --frames $((key_frame + 2)) --keys "$key_script" "$key_model" "$tmp/want.png"
  check "stlsnap's picture after $3 differs from the one before it" \
    test "$(differ "$tmp/want.png" "$tmp/before.png")" != 0
  wait_picture "$win" "$tmp/want.png" 10 "after $3 the window equals stlsnap --keys $key_script"
}

# Zoom and culling keys through the window, each compared with stlsnap at rest;
# they end back in the opening state.
keys_at_rest() {
  press KP_Add kp+ "keypad +"
  press KP_Subtract kp- "keypad -"
  press KP_Subtract kp- "keypad - to zoom 0"
  press KP_Subtract kp- "keypad - to zoom -1"
  press Return enter "Enter (culling off)"
  press Return enter "Enter (culling on)"
  press KP_Add kp+ "keypad + to zoom 0"
  press KP_Add kp+ "keypad + to zoom 1"
}

# Drift and spin on a 100k model: Left and Up move it left and down, Space
# stops it; X spins it and a second X stops it. The drift is stopped before
# the screenshot that measures it, so no frame rate can carry the model off.
drift_and_spin() {
  for _ in $(seq 100); do
    shot "$win" "$tmp/s0.png"
    [ "$(centroid "$tmp/s0.png")" != none ] && break
    sleep 0.2
  done
  wait_still "$win" "$tmp/s0.png" 20 || fail "the model comes to rest"
  keys x
  sleep 0.3
  shot "$win" "$tmp/x1.png"
  sleep 0.3
  shot "$win" "$tmp/x2.png"
  check "X starts a spin (screenshots 0.3 s apart differ)" test "$(differ "$tmp/x1.png" "$tmp/x2.png")" != 0
  keys x
  wait_still "$win" "$tmp/x3.png" 10
  check "a second X stops it" test $? = 0
  at0=$(centroid "$tmp/x3.png")
  keys Left Up
  sleep 0.2
  keys space
  wait_still "$win" "$tmp/s1.png" 10
  check "Space brings it to rest (two screenshots 0.3 s apart equal)" test $? = 0
  at1=$(centroid "$tmp/s1.png")
  echo "lit pixels centred at $at0 before, $at1 after the drift"
  check "Left then Up drift the model left and down on the screen" \
    awk -v a="$at0" -v b="$at1" 'BEGIN {split(a, p); split(b, q); exit !(b != "none" && q[1] < p[1] && q[2] > p[2])}'
}

# ---- Pacing, on $key_model (small: unpaced it would make thousands of frames
# a second). The refresh of Xvfb and of Wine's screen is 60 Hz.
xpresents=$build/tests/xpresents
refresh=60

presents() { # seconds -> the window's presents over that time
  "$xpresents" "$win" "$1"
}

# The window at rest presents nothing; a spin presents at most the refresh
# (and a margin), a drift moves 2 pixels a refresh; with STLVIEW_VSYNC=0 every
# frame is presented, at rest too. Each count is over seconds, not a race.
pacing() { # command... (the program, before the model)
  start "$@" "$key_model"
  wait_picture "$win" "$tmp/rest.png" 20 "paced: the opening picture"
  n=$(presents 1)
  check "at rest the window presents nothing ($n presents in 1 s)" test "$n" = 0
  x0=$(centroid "$tmp/rest.png" | cut -d' ' -f1)
  keys Left
  t0=$(date +%s.%N)
  sleep 1
  keys space
  t1=$(date +%s.%N)
  wait_still "$win" "$tmp/drift.png" 10 || fail "paced: Space stops the drift"
  x1=$(centroid "$tmp/drift.png" | cut -d' ' -f1)
  rate=$(awk -v a="$x0" -v b="$x1" -v s="$t0" -v e="$t1" 'BEGIN {printf "%d", (a - b) / (e - s)}')
  echo "drift: $x0 -> $x1 in $t0 .. $t1: $rate px a second"
  check "a drift moves the model about 2 px a refresh ($rate px/s, refresh $refresh Hz)" \
    test "$rate" -ge $((refresh / 2)) -a "$rate" -le $((refresh * 2 * 5 / 4 + 4))
  keys x
  sleep 0.3
  n=$(presents 2)
  check "spinning, the window presents at most the refresh ($n presents in 2 s)" \
    test "$n" -ge $((refresh / 3)) -a "$n" -le $((2 * refresh * 5 / 4))
  keys Escape
  wait_exit "$pid" 20
  start env STLVIEW_VSYNC=0 "$@" "$key_model"
  wait_picture "$win" "$tmp/rest.png" 20 "STLVIEW_VSYNC=0: the opening picture"
  n=$(presents 2)
  check "STLVIEW_VSYNC=0 presents every frame, at rest too, faster than the refresh ($n presents in 2 s)" \
    test "$n" -gt $((2 * refresh * 5 / 4))
  keys Escape
  wait_exit "$pid" 20
}

# ---- The mouse, shared by the two programs' window scripts. They drive $win
# at rest, as press does, and add each gesture to $key_script as stlsnap's
# replay of the same input: one relative move is one motion event, so each
# drag's whole motion lands in one frame, as the replay has it.

# A gesture through the window; with an stlsnap entry, that entry is added to
# the script for the next check.
gesture() { # stlsnap-entry-or-"" xdotool-command...
  entry=$1; shift
  focus "$win"
  xdotool mousemove --window "$win" 300 225
  xdotool "$@"
  [ -n "$entry" ] || return 0
  key_frame=$((key_frame + 1))
  key_script="$key_script${key_script:+,}$key_frame:$entry"
}

# The window at rest against stlsnap's replay of the script so far.
gesture_check() { # description
  cp "$tmp/want.png" "$tmp/before.png" 2>/dev/null || cp "$tmp/rest.png" "$tmp/before.png"
  snap --frames $((key_frame + 2)) --keys "$key_script" "$key_model" "$tmp/want.png"
  check "stlsnap's picture after $1 differs from the one before it" \
    test "$(differ "$tmp/want.png" "$tmp/before.png")" != 0
  wait_picture "$win" "$tmp/want.png" 10 "after $1 the window equals stlsnap --keys $key_script"
}

drag() { # button dx dy
  echo mousedown "$1" mousemove_relative -- "$2" "$3" mouseup "$1"
}

# Drags, drifts, the wheel and the main keyboard's + and -, each compared
# with stlsnap; then the window scales: scale_2, scale_4 and scale_1 are the
# program's own commands.
mouse_at_rest() {
  gesture drag:40:-10 $(drag 1 40 -10)
  gesture_check "a left drag of 40, -10"
  gesture drag:-23:17 $(drag 1 -23 17)
  gesture_check "a left drag of -23, 17"
  gesture pan:-6:4 $(drag 3 -6 4)
  gesture_check "a right drag of -6, 4"
  gesture pan:9:-5 $(drag 2 9 -5)
  gesture_check "a middle drag of 9, -5"
  # 7 px are a step and 2 over, which the release drops: 3 more make none.
  gesture drag:7:0 $(drag 1 7 0)
  gesture "" $(drag 1 3 0)
  gesture drag:5:0 $(drag 1 5 0)
  gesture_check "drags of 7, then 3 (no step), then 5"
  # Out of the window and released there; motion after it turns nothing.
  gesture drag:400:0 $(drag 1 400 0)
  gesture "" mousemove_relative -- -300 0
  gesture drag:0:-15 $(drag 1 0 -15)
  gesture_check "a drag out of the window, released outside, then one up"
  gesture wheel:1 click 4
  gesture_check "a wheel notch up"
  # Each notch a frame of its own: the notches of one frame are one scale.
  gesture wheel:-1 click 5
  gesture_check "a wheel notch down"
  gesture wheel:-1 click 5
  gesture_check "a second wheel notch down"
  press plus + "the main keyboard's + (Shift and =)"
  press minus - "the main keyboard's -"
  press equal + "the main keyboard's = (the + key unshifted)"
  press KP_Subtract kp- "keypad -, back to zoom 1"
  # At 2 x a step is 10 screen pixels and at 4 x 20; a drift step 4 and 8.
  scale_2
  gesture drag:5:-5 $(drag 1 19 -10)
  scale_4
  gesture pan:4:-2 $(drag 3 17 -9)
  scale_1
  gesture_check "a drag of 19, -10 at 2 x and a right drag of 17, -9 at 4 x"
}

# Models that the first view shows as a speck, cuts, or holds NaN: with
# --fit each opens as stlsnap --fit draws it. start_fit runs the program.
fitted_models() {
  model sphere 2000 0.5 "$tmp/speck.stl"
  model sphere 2000 100000 "$tmp/huge.stl"
  "$make_stl" --text letter 500 "$tmp/nan.stl" 60 || fail "make_stl --text"
  # A facet with NaN vertices before the end of the solid.
  sed -i '$d' "$tmp/nan.stl"
  printf '%s\n' "facet normal 0 0 1" "outer loop" "vertex nan 0 0" "vertex 1 nan 0" "vertex 0 0 nan" \
    "endloop" "endfacet" "endsolid stlgen" >>"$tmp/nan.stl"
  for m in speck huge nan; do
    start_fit "$tmp/$m.stl"
    snap --fit --frames 3 "$tmp/$m.stl" "$tmp/fit_$m.png"
    snap --frames 3 "$tmp/$m.stl" "$tmp/nofit_$m.png"
    check "the $m model fitted is not its first view" test "$(differ "$tmp/fit_$m.png" "$tmp/nofit_$m.png")" != 0
    check "... and shows it ($(centroid "$tmp/fit_$m.png"))" test "$(centroid "$tmp/fit_$m.png")" != none
    wait_picture "$win" "$tmp/fit_$m.png" 20 "--fit opens the $m model as stlsnap --fit draws it"
    keys Escape
    wait_exit "$pid" 20
  done
}
