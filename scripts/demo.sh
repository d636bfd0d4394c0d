#!/usr/bin/env bash
# Builds the programs and runs the sample pipeline: the sparse book list of
# examples/books.txt becomes a tab-delimited file (patchrow), is sorted by author
# and title ignoring leading articles (rankfile), and is written as linked HTML
# pages of at most 12 rows, one cell per author (gridleaf).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" >/dev/null
b=${BUILD_DIR:-$root/build}
cd "$root"
out=build/demo
rm -rf "$out"
mkdir -p "$out"
# The "Next Page" links hold the base name as given, so the pages are written
# from inside their folder.
"$b/patchrow/patchrow" /F examples/books.txt Author Title Year Format |
    "$b/rankfile/rankfile" /F /T Author Title |
    (cd "$out" && "$b/gridleaf/gridleaf" /F /JAuthor /R12 /Obooks /T../../examples/page.htm)
echo "First lines of the sorted table:"
"$b/patchrow/patchrow" /F examples/books.txt Author Title Year Format |
    "$b/rankfile/rankfile" /F /T Author Title | head -n 4
echo
echo "Pages written:"
ls -1 "$root/$out"
echo "Open $root/$out/books.htm in a browser; each page links to the next."
