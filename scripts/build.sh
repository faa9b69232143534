#!/usr/bin/env bash
# Configures and builds into build/ (or $VORNI_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNI_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${VORNI_BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build" --parallel
