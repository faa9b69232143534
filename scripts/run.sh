#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor with the given file (if any).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
exec "${VORNI_BUILD_DIR:-$root/build}/bin/vorni" "$@"
