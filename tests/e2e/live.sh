# The model following its file and files dropped on the window, shared by
# the two programs' live scripts (sourced after lib.sh). Each change is
# compared with stlsnap's replay of the same input with reload: or drop:;
# every wait is for a condition (a picture, a printed line), never for time.
xdrop=$build/tests/xdrop

# Writes a file in place in four parts, with pauses longer than a frame
# between them, as a slow exporter does.
write_slowly() { # from to
  size=$(wc -c <"$1")
  part=$(((size + 3) / 4))
  : >"$2"
  for i in 0 1 2 3; do
    dd if="$1" bs="$part" skip="$i" count=1 2>/dev/null >>"$2"
    sleep 0.05
  done
}

# The window at rest against stlsnap's replay of the script with one more entry.
live_step() { # stlsnap-entry description
  key_frame=$((key_frame + 1))
  key_script="$key_script${key_script:+,}$key_frame:$1"
  snap --frames $((key_frame + 2)) --keys "$key_script" "$live_first" "$tmp/want.png"
  wait_picture "$win" "$tmp/want.png" 10 "$2: the window equals stlsnap --keys $key_script"
}

# Waits until the program has printed a line holding text, up to 10 s.
wait_printed() { # text description
  for _ in $(seq 100); do
    grep -q "$1" "$tmp/run.out" && { ok "$2"; return 0; }
    sleep 0.1
  done
  fail "$2: no line \"$1\" in: $(cat "$tmp/run.out")"
}

live_checks() { # command... (the program, before the model)
  mkdir -p "$tmp/live"
  live_first=$tmp/live/first.stl
  m=$tmp/live/model.stl
  model torus 2000 60 "$live_first"
  model sphere 3000 50 "$tmp/sphere.stl"
  model letter 500 70 "$tmp/letter.stl"
  cp "$live_first" "$m"
  key_script=""
  key_frame=1
  start "$@" "$m"
  snap --frames 3 "$live_first" "$tmp/rest.png"
  wait_picture "$win" "$tmp/rest.png" 20 "the watched model's opening picture"
  key_model=$live_first
  gesture drag:60:-25 $(drag 1 60 -25)
  gesture_check "a turn by a drag"

  write_slowly "$tmp/sphere.stl" "$m"
  live_step "reload:$tmp/sphere.stl" "rewritten in place in four parts"
  cp "$tmp/letter.stl" "$tmp/live/model.stl.new"
  mv "$tmp/live/model.stl.new" "$m"
  live_step "reload:$tmp/letter.stl" "written beside and renamed over"
  cp "$tmp/want.png" "$tmp/before_gone.png"
  rm "$m"
  n=$(presents 1)
  check "deleted: the picture stays ($n presents in 1 s)" test "$n" = 0
  cp "$tmp/sphere.stl" "$m"
  live_step "reload:$tmp/sphere.stl" "deleted and written again"
  head -c 5000 "$tmp/letter.stl" >"$m"
  wait_printed "Kept the shown model" "a truncated version prints its line"
  check "... one line" test "$(grep -c 'Kept the shown model' "$tmp/run.out")" = 1
  wait_picture "$win" "$tmp/want.png" 5 "... and keeps the picture"
  cp "$tmp/letter.stl" "$m"
  live_step "reload:$tmp/letter.stl" "the next whole version shows"

  # The replay drops and reloads copies that keep their bytes.
  mkdir -p "$tmp/dropped"
  cp "$tmp/sphere.stl" "$tmp/dropped/sphere.stl"
  "$xdrop" "$win" "$tmp/dropped/sphere.stl" "$tmp/letter.stl" || fail "xdrop"
  live_step "drop:$tmp/sphere.stl" "a drop of two files opens the first"
  cp "$tmp/letter.stl" "$tmp/dropped/sphere.stl"
  live_step "reload:$tmp/letter.stl" "the dropped file is the watched one"
  cp "$tmp/sphere.stl" "$m"
  n=$(presents 1)
  check "... and the first file no longer is ($n presents in 1 s)" test "$n" = 0
  keys Escape
  wait_exit "$pid" 20
}
