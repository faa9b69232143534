#!/usr/bin/env bash
# Installs what is missing, builds the program and its preview module, and starts the
# editor with the given file (if any). The tests and benchmarks are built by
# scripts/test.sh (or scripts/build.sh), not here: a first start waits for the program only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNI_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${VORNI_BUILD_TYPE:-RelWithDebInfo}
cmake --build "$build" --parallel --target vorni vorni_preview
exec "$build/bin/vorni" "$@"
