#!/usr/bin/env bash
# Prints the programs of programs.txt, one a line; with a trait, only those whose
# conventions row (<program>/<program>_conventions.cpp) states it:
#   programs.sh [--no-threads | --split | --whole | --at-the-end]
# --no-threads: Threads::kNone; --split, --whole: Parts::kSplit, Parts::kWhole;
# --at-the-end: Writes::kAtTheEnd (writes its records once its input has ended).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
    "") trait="" ;;
    --no-threads) trait="Threads::kNone" ;;
    --split) trait="Parts::kSplit" ;;
    --whole) trait="Parts::kWhole" ;;
    --at-the-end) trait="Writes::kAtTheEnd" ;;
    *) echo "programs.sh: unknown trait $1" >&2; exit 2 ;;
esac
grep '^[a-z]' "$root/programs.txt" | while read -r p; do
    [ -z "$trait" ] || grep -q "$trait" "$root/$p/${p}_conventions.cpp" 2>/dev/null || continue
    echo "$p"
done
