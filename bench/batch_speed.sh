#!/bin/sh
# Many models in one run against the fastest a shell gives: the batch of
# 256-pixel thumbnails of a library against xargs -P $(nproc) of single
# one-thread runs, over the same models, the median of several runs of each;
# and the batch's peak memory, all its processes together (sampled).
# The library is the real files of a folder (default ../shared/corpus beside
# the source tree, or STLVIEW_BENCH_MODELS), copied into enough folders to
# make several hundred models of mixed sizes.
# usage: STLVIEW_BUILD=build/bench STLVIEW_SOURCE=. sh bench/batch_speed.sh
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
need "$stlsnap"
runs=${STLVIEW_BENCH_RUNS:-5}
models=${STLVIEW_BENCH_MODELS:-$STLVIEW_SOURCE/../shared/corpus}
[ -d "$models" ] || { echo "skip: no folder of models (set STLVIEW_BENCH_MODELS)"; exit 0; }
want=${STLVIEW_BENCH_COUNT:-500}

# Copies of the folder until there are at least $want models.
lib=$tmp/lib
n=$(find "$models" -type f -iname '*.stl' | wc -l)
[ "$n" -gt 0 ] || { echo "skip: no models in $models"; exit 0; }
copies=$(((want + n - 1) / n))
for k in $(seq "$copies"); do
  mkdir -p "$lib/copy$k"
  cp -r "$models/." "$lib/copy$k/"
done
count=$(find "$lib" -type f -iname '*.stl' | wc -l)
bytes=$(du -sb "$lib" | cut -f1)
# The single runs' names: one picture a model in one folder.
mkdir -p "$tmp/single"
find "$lib" -type f -iname '*.stl' | while IFS= read -r f; do
  printf '%s\0%s/single/%s.png\0' "$f" "$tmp" "$(printf '%s' "${f#"$lib"/}" | tr '/' '_')"
done >"$tmp/pairs"

seconds() { # command...: the median wall time of $runs runs, in seconds
  for _ in $(seq "$runs"); do
    rm -rf "$tmp/out"
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}'
  done | median
}
single_runs() { xargs -0 -n 2 -P "$(nproc)" "$stlsnap" --threads 1 --thumbnail 256 <"$tmp/pairs"; }

# Peak memory: the resident sets of the batch and its workers, summed every
# few milliseconds (the largest sum seen).
cat >"$tmp/peak.py" <<'PY'
import os, subprocess, sys, time
def rss(pid):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0
def children(pid):
    out = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            out += [int(c) for c in open("/proc/%d/task/%s/children" % (pid, task)).read().split()]
    except OSError:
        pass
    return out
run = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
peak = 0
while run.poll() is None:
    pids = [run.pid] + children(run.pid)
    peak = max(peak, sum(rss(p) for p in pids))
    time.sleep(0.002)
print(peak)
PY

batch=$(seconds "$stlsnap" --thumbnail 256 --out "$tmp/out" "$lib")
xargs=$(seconds single_runs)
rm -rf "$tmp/out"
peak_kb=$(python3 "$tmp/peak.py" "$stlsnap" --thumbnail 256 --out "$tmp/out" "$lib")
awk -v n="$count" -v mb="$bytes" -v a="$batch" -v b="$xargs" -v p="$peak_kb" -v w="$(nproc)" 'BEGIN {
  printf "%d models, %.0f MB, 256-pixel thumbnails, %d workers\n", n, mb / 1048576, w
  printf "batch:   %.3f s, %.3f ms a model\n", a, 1000 * a / n
  printf "xargs:   %.3f s of single one-thread runs (-P %d)\n", b, w
  printf "ratio:   %.2f (target <= 0.5); per model %.3f ms (target <= 1)\n", a / b, 1000 * a / n
  printf "peak memory of the batch, all processes: %.0f MB\n", p / 1024
}'
exit $status
