#!/usr/bin/env bash
# Builds the programs and runs the sample pipeline on examples/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" >/dev/null
b=${BUILD_DIR:-$root/build}
echo "== coldeal /F Author Title < examples/books.tsv (first lines)"
"$b/coldeal/coldeal" /F Author Title < "$root/examples/books.tsv" | head -n 5
