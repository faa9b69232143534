#!/usr/bin/env bash
# Builds into build-asan/ (or $VORNI_ASAN_BUILD_DIR) with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole test suite there. Any report (a memory
# error, undefined behaviour, a leak) ends its test with a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNI_ASAN_BUILD_DIR:-$root/build-asan}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNI_SANITIZE=ON >/dev/null
cmake --build "$build" --parallel
# strict_string_checks stays off: it flags strndup() on buffers that are not NUL-terminated,
# which is valid, and libxkbcommon does that when the program runs on a real X server.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)"
