#!/usr/bin/env bash
# Builds release binaries, generates data and times every program beside standard
# tools. Ratio = our time / peer time (below 1 is faster). Every time is the median
# of BENCH_RUNS runs (default 5); BENCH_LINES sets the size. A failing command or a
# row whose outputs should agree and do not stops the run with status 1.
# Usage: bash bench/run.sh [--lines N] [program ...] [scan] [floor]
# "scan" (also run when no program is named): the rows of bench/scan.sh, each
# form of the text searches forced beside the one the processor chooses.
# "floor" (also run when no program is named): the rows of bench/floor.sh, each
# streaming program's CPU time beside the floor of its job, on a file of at
# least 500 MB. --lines N sizes every generated table (BENCH_LINES and
# BENCH_FLOOR_LINES) to N lines, for a small trial.
set -euo pipefail
if [ "${1:-}" = --lines ]; then
    [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "bench: --lines takes a number of lines" >&2; exit 1; }
    export BENCH_LINES=$2 BENCH_FLOOR_LINES=$2
    shift 2
fi
source "$(dirname "$0")/lib.sh"
command -v mawk >/dev/null || { echo "bench needs mawk" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
programs=()
scan=0
floor=0
[ $# -gt 0 ] || { scan=1; floor=1; }
for arg in "$@"; do
    case $arg in
        scan) scan=1 ;;
        floor) floor=1 ;;
        *) programs+=("$arg") ;;
    esac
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
[ $floor -eq 0 ] || targets+=(bench_floor coldeal rowhound cellpress splayrow gridleaf wordmill)
bench_build "${targets[@]}" || { echo "bench: build failed" >&2; exit 1; }
row_header
for p in ${programs[@]+"${programs[@]}"}; do
    source "$BENCH_DIR/$p.sh"
done
[ $scan -eq 0 ] || source "$BENCH_DIR/scan.sh"
[ $floor -eq 0 ] || source "$BENCH_DIR/floor.sh"
echo "bench: all rows done"
