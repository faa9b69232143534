#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless; then the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run
# of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
(
  cd "${VORNI_BUILD_DIR:-$root/build}"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)"
)
"$root/scripts/sanitize.sh"
"$root/scripts/fuzz.sh" "${VORNI_FUZZ_SECONDS:-12}"
