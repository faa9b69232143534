#!/usr/bin/env bash
# The middle figures of several runs of vorni-bench: scripts/bench-median.sh [CASE...]
# VORNI_BENCH_RUNS=N runs (3 by default); each run is a process of its own, so that no
# run inherits another's caches. Prints every run's lines to stderr as they come, then
# one line a case: the median of its figure and of its floor, and each run's figure.
# Lines of the cases' own notes are kept, Qt's warnings dropped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${VORNI_BENCH:-$root/build/bin/vorni-bench}
runs=${VORNI_BENCH_RUNS:-3}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 1; i <= runs; i++)); do
  "$bench" "$@" 2>&1 | { grep -E '^[a-z][a-z0-9-]*: ' || true; } | tee -a "$out" >&2
done
python3 - "$out" <<'PY'
import re, statistics, sys
line = re.compile(r'^([\w.-]+): (-?[\d.]+) (\w+) \(floor (-?[\d.]+) \w+, ratio -?[\d.]+\)$')
figures = {}
for text in open(sys.argv[1], encoding='utf-8'):
    m = line.match(text.strip())
    if m:
        figures.setdefault(m.group(1), []).append((float(m.group(2)), m.group(3), float(m.group(4))))
for name, runs in figures.items():
    own = statistics.median(r[0] for r in runs)
    floor = statistics.median(r[2] for r in runs)
    unit = runs[0][1]
    ratio = own / floor if floor > 0 else 0
    failed = any(r[0] < 0 for r in runs)
    each = ' '.join(f'{r[0]:g}' for r in runs)
    print(f'{name}: {own:g} {unit} (floor {floor:g} {unit}, ratio {ratio:.2f}){" FAILED in a run" if failed else ""} [runs: {each}]')
PY
