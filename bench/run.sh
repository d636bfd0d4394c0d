#!/usr/bin/env bash
# Builds release binaries, generates data and times every program beside standard
# tools. Ratio = our time / peer time (below 1 is faster). Every time is the median
# of BENCH_RUNS runs (default 5); BENCH_LINES sets the size. A failing command or a
# row whose outputs should agree and do not stops the run with status 1.
# Usage: bash bench/run.sh [program ...]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
command -v mawk >/dev/null || { echo "bench needs mawk" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
    # Every program of programs.txt that has rows here.
    for p in $(grep '^[a-z]' "$BENCH_DIR/../programs.txt"); do
        [ -f "$BENCH_DIR/$p.sh" ] && programs+=("$p")
    done
fi
for p in "${programs[@]}"; do
    [ -f "$BENCH_DIR/$p.sh" ] || { echo "bench: no rows for $p (bench/$p.sh)" >&2; exit 1; }
done
bench_build "${programs[@]}" || { echo "bench: build failed" >&2; exit 1; }
row_header
for p in "${programs[@]}"; do
    source "$BENCH_DIR/$p.sh"
done
echo "bench: all rows done"
