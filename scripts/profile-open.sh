#!/usr/bin/env bash
# Where the time or the memory of opening a big page goes:
#   scripts/profile-open.sh MB perf|heaptrack [OUT]
# The page is the benchmarks' own (page-MBmb.htm in VORNI_BENCH_BIG, made there by
# `VORNI_BENCH_BIG=folder build/bin/vorni-bench peak-memory-open`). The program is
# build/bin/vorni-bench-launch, the program's main with the benchmarks' watch, run
# offscreen with folders of its own until the page is ready, then ended. perf records
# call graphs (DWARF) into OUT.perf.data (split by scripts/open-profile-split.py);
# heaptrack writes OUT.heaptrack.*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mb=${1:?megabytes}
tool=${2:?perf or heaptrack}
out=${3:-/tmp/vorni-open-$mb}
big=${VORNI_BENCH_BIG:?the folder of the benchmarks\' pages}
page=$big/page-${mb}mb.htm
info=$page.info
[ -f "$info" ] || { echo "no $info: run vorni-bench peak-memory-open with VORNI_BENCH_BIG=$big first" >&2; exit 1; }
length=$(cut -d' ' -f3 "$info")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home"/{config,data,cache,runtime} && chmod 700 "$home/runtime"
cp "$root/resources/Autoload.htm" "$home/"
cp "$root/build/bin/vorni-bench-launch" "$home/"
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/runtime
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} VORNI_BENCH_READY_LENGTH=$length VORNI_BENCH_QUIT_WHEN_READY=1
cd "$home"
case $tool in
  perf) perf record -F 499 --call-graph dwarf,32768 -o "$out.perf.data" -- ./vorni-bench-launch "$page" ;;
  heaptrack) heaptrack -o "$out.heaptrack" ./vorni-bench-launch "$page" ;;
  *) echo "unknown tool $tool" >&2; exit 2 ;;
esac
