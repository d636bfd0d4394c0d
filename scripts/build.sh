#!/usr/bin/env bash
# Configures and builds everything (release, with tests) into build/.
# BUILD_DIR and extra cmake arguments may be given: scripts/build.sh -DKESTO_SANITIZE=ON
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
