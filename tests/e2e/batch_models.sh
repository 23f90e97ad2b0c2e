# The library that the batch tests draw (sourced after lib.sh): three good
# models in nested folders, one of them text under a name with a space, and
# three bad ones, a file that is no model, and a folder without models.
batch_library() { # folder name-of-the-text-model
  mkdir -p "$1/nested/deeper" "$1/with space" "$tmp/nomodels"
  model letter 500 80 "$1/a.stl"
  model torus 3000 100 "$1/nested/deeper/b.STL"
  "$make_stl" --text sphere 800 "$1/with space/$2" 60 || { echo "FAIL: make_stl --text"; exit 1; }
  : >"$1/empty.stl"
  # A header, then a facet count of -1: not a model on any system.
  { head -c 80 /dev/zero; printf '\377\377\377\377'; head -c 100 /dev/zero; } >"$1/garbage.stl"
  printf 'solid nothing\nendsolid nothing\n' >"$1/hello.stl"
  echo "not a model" >"$1/readme.txt"
  echo "not a model" >"$tmp/nomodels/readme.txt"
}
