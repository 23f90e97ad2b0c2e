#!/bin/sh
# Runs clang-tidy (the checks in .clang-tidy) in parallel over every source
# that a Linux build compiles, each with the flags of its build's
# compile_commands.json: build/linux, then build/sanitize for the fuzzers and
# build/bench for the benchmarks. Prints only the findings; exits 1 when there
# is any. The Windows backend and its tests are in no Linux build, so they are
# not linted.
#   lint.sh [FILE...]   only the given sources of the linux build
set -u
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
tool=${CLANG_TIDY:-clang-tidy-14}
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "lint: $tool not found; install it with: sh cmake/deps.sh lint" >&2
  exit 1
fi

root=$PWD
list=$(mktemp)
out=$(mktemp)
trap 'rm -f "$list" "$out"' EXIT

# Configured again each time, so that files added since are listed.
if [ $# -gt 0 ]; then
  cmake --preset linux >/dev/null || exit 1
  for f in "$@"; do echo "build/linux $f"; done >"$list"
else
  for preset in linux sanitize bench; do
    cmake --preset $preset >/dev/null || exit 1
    sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' build/$preset/compile_commands.json |
      grep "^$root/" | grep -v "^$root/build/" | sort -u | sed "s|^|build/$preset |"
  done | awk '!seen[$2]++' >"$list"
fi

xargs -P "$jobs" -L 1 sh -c '"$0" --quiet --warnings-as-errors="*" -p "$1" "$2"' "$tool" <"$list" >"$out" 2>&1
status=$?
# clang-tidy counts the warnings it hid in system headers on every file.
grep -v -e '^[0-9]* warnings\{0,1\} generated\.$' -e '^[0-9]* warnings\{0,1\} treated as errors$' \
  -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter=' "$out"
if [ $status -ne 0 ]; then
  echo "lint: findings above (mend them, or mark a deliberate one with // NOLINT(check): reason)"
  exit 1
fi
echo "lint: no findings in $(wc -l <"$list") files"
