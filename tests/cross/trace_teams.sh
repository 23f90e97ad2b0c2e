#!/bin/sh
# The frame trace on teams of workers prints the one-worker trace, after a
# first line that names the workers that ran.
# usage: trace_teams.sh FRAME_TRACE TEAM...
set -u
trace=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$trace" 1 | sed 1d >"$out/1.txt"
lines=$(wc -l <"$out/1.txt")
[ "$lines" -gt 0 ] || { echo "FAIL: the one-worker trace is empty"; exit 1; }
status=0
for team in "$@"; do
  "$trace" "$team" >"$out/$team.txt"
  ran=$(head -n 1 "$out/$team.txt")
  sed -i 1d "$out/$team.txt"
  if [ "$ran" != "workers $team" ]; then
    echo "FAIL: $team workers asked for, \"$ran\" ran"
    status=1
  elif cmp -s "$out/1.txt" "$out/$team.txt"; then
    echo "ok:   $team workers: the same $lines frames"
  else
    echo "FAIL: $team workers: first difference: $(diff "$out/1.txt" "$out/$team.txt" | sed -n 2p)"
    status=1
  fi
done
exit $status
