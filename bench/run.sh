#!/usr/bin/env bash
# Builds release binaries, generates data and times every program beside standard
# tools. Ratio = our time / peer time (below 1 is faster). BENCH_LINES sets the size.
# Usage: bash bench/run.sh [program ...]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
command -v mawk >/dev/null || { echo "bench needs mawk" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(coldeal rowhound rankfile splayrow cellpress wordmill gridleaf patchrow)
bench_build "${programs[@]}"
row_header
for p in "${programs[@]}"; do
    [ -f "$BENCH_DIR/$p.sh" ] && source "$BENCH_DIR/$p.sh"
done
