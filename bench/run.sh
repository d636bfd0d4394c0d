#!/usr/bin/env bash
# Builds release binaries, generates data and times every program beside standard
# tools. Ratio = our time / peer time (below 1 is faster). Every time is the median
# of BENCH_RUNS runs (default 5); BENCH_LINES sets the size. A failing command or a
# row whose outputs should agree and do not stops the run with status 1.
# Usage: bash bench/run.sh [program ...] [scan]
# "scan" (also run when no program is named): the rows of bench/scan.sh, each
# form of the text searches forced beside the one the processor chooses.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
command -v mawk >/dev/null || { echo "bench needs mawk" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
programs=()
scan=0
[ $# -gt 0 ] || scan=1
for arg in "$@"; do
    if [ "$arg" = scan ]; then scan=1; else programs+=("$arg"); fi
done
if [ $# -eq 0 ]; then
    # Every program of programs.txt that has rows here.
    for p in $(grep '^[a-z]' "$BENCH_DIR/../programs.txt"); do
        [ -f "$BENCH_DIR/$p.sh" ] && programs+=("$p")
    done
fi
for p in ${programs[@]+"${programs[@]}"}; do
    [ -f "$BENCH_DIR/$p.sh" ] || { echo "bench: no rows for $p (bench/$p.sh)" >&2; exit 1; }
done
targets=(${programs[@]+"${programs[@]}"})
[ $scan -eq 0 ] || targets+=(coldeal rowhound gridleaf)
bench_build "${targets[@]}" || { echo "bench: build failed" >&2; exit 1; }
row_header
for p in ${programs[@]+"${programs[@]}"}; do
    source "$BENCH_DIR/$p.sh"
done
[ $scan -eq 0 ] || source "$BENCH_DIR/scan.sh"
echo "bench: all rows done"
