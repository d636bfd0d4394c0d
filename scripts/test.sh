#!/usr/bin/env bash
# Builds everything, tests included, and runs every test. Arguments go to
# scripts/build.sh (BUILD_DIR picks the build folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" "$@"
build=${BUILD_DIR:-$root/build}
echo "==> Running the tests (ctest)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" </dev/null
