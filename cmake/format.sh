#!/bin/sh
# Lays out every tracked C and C++ source by .clang-format.
#   format.sh apply   rewrites the files that differ
#   format.sh check   names the files that differ and exits 1 (make test runs this)
# The layout is pinned to clang-format 14 (Debian 12's): other versions place
# some tokens differently, so a check with them would fail on formatted code.
# CLANG_FORMAT=... chooses another binary.
set -u
cd "$(dirname "$0")/.."
mode=${1:-}
case "$mode" in apply|check) ;; *) echo "usage: format.sh apply|check" >&2; exit 2 ;; esac

tool=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "format: $tool not found; install it with: sh cmake/deps.sh format" >&2
  exit 1
fi

list=$(mktemp)
trap 'rm -f "$list"' EXIT
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' >"$list" || exit 1
else
  find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) \
    -print0 | sed -z 's|^\./||' >"$list"
fi

if [ "$mode" = apply ]; then
  xargs -0 -r "$tool" -i <"$list"
  exit $?
fi

differ=$(xargs -0 -r -n 1 sh -c '"$0" --style=file "$1" | cmp -s - "$1" || echo "$1"' "$tool" <"$list")
if [ -z "$differ" ]; then
  echo "format: every source matches .clang-format"
  exit 0
fi
echo "format: these files differ from .clang-format:"
echo "$differ" | sed 's/^/  /'
if [ "$(echo "$differ" | wc -l)" -le 8 ]; then
  echo "fix them with: make format   (or: $tool -i $(echo "$differ" | tr '\n' ' ' | sed 's/ $//'))"
else
  echo "fix them with: make format"
fi
exit 1
