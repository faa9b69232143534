#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $VORNI_FUZZ_BUILD_DIR)
# and runs each for a given time, starting from its seed corpus in fuzz/corpus/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      SECONDS per target (default 12)
#
# VORNI_FUZZ_WORKERS=N runs N processes per target side by side (default 1);
# VORNI_FUZZ_RUNS=N stops each process after N inputs instead of after SECONDS.
# The editor target runs at least VORNI_FUZZ_EDITOR_SECONDS (default 150): it lays
# out long lines, runs 20 to 40 inputs a second, and needs a few thousand inputs to
# reach the deep positions where faults have shown.
# Inputs found go to build-fuzz/corpus/<target>/, crashes to build-fuzz/artifacts/.
# Exits non-zero when any target crashed or failed a check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNI_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-12}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_csv_line fuzz_csv_table fuzz_line_list fuzz_decode fuzz_editor fuzz_document fuzz_tag_scanner fuzz_textbuffer fuzz_checker)
workers=${VORNI_FUZZ_WORKERS:-1}
editor_seconds=${VORNI_FUZZ_EDITOR_SECONDS:-150}

cxx=$(command -v clang++ || command -v clang++-14)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DVORNI_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzz --parallel

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export QT_QPA_PLATFORM=offscreen

mkdir -p "$build/artifacts"
failed=()
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  time=$seconds
  [ "$t" = fuzz_editor ] && [ "$editor_seconds" -gt "$time" ] && time=$editor_seconds
  flags=(-max_total_time="$time" -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" -max_len=4096)
  [ -n "${VORNI_FUZZ_RUNS:-}" ] && flags=(-runs="$VORNI_FUZZ_RUNS" -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" -max_len=4096)
  # The editor target leaves Qt's font and layout caches growing as new characters
  # show up; a leak scan after every such input would take most of the time. Leaks
  # are still looked for when the process ends.
  [ "$t" = fuzz_editor ] && flags+=(-detect_leaks=0)
  logs=()
  pids=()
  for ((w = 0; w < workers; w++)); do
    log=$build/artifacts/$t.$w.log
    logs+=("$log")
    "$build/bin/$t" "${flags[@]}" "$corpus" "$root/fuzz/corpus/$t" >"$log" 2>&1 &
    pids+=($!)
  done
  status=0
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  runs=0
  for log in "${logs[@]}"; do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    runs=$((runs + ${n:-0}))
  done
  if [ $status -ne 0 ]; then
    failed+=("$t")
    echo "$t: FAILED after $runs inputs; see ${logs[*]}"
    for log in "${logs[@]}"; do grep -m1 -A12 -E 'check failed|ERROR:|runtime error' "$log" || true; done
  else
    echo "$t: $runs inputs, no failure"
    for log in "${logs[@]}"; do grep -h '^fuzz_editor: .*longest line' "$log" || true; done
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz failures: ${failed[*]}"; exit 1; }
