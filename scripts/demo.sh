#!/usr/bin/env bash
# Builds the programs and runs the sample pipeline: the sparse book list of
# examples/books.txt becomes a tab-delimited file (patchrow), is sorted by author
# and title ignoring leading articles (rankfile), and is written as linked HTML
# pages of at most 12 rows, one cell per author (gridleaf), into build/demo/.
# DEMO_OUT picks another folder for the pages, DEMO_NO_BUILD=1 uses the programs
# already built in BUILD_DIR (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
b=${BUILD_DIR:-$root/build}
if [ "${DEMO_NO_BUILD:-0}" != 1 ]; then
    bash "$root/scripts/build.sh" --no-tests "$@"
fi
out=${DEMO_OUT:-$root/build/demo}
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
# The template is named relative to the pages' folder: an argument starting with
# / is an option.
template=$(realpath --relative-to="$out" "$root/examples/page.htm")
echo "==> Running the pipeline into $out"
echo "    patchrow /F examples/books.txt Author Title Year Format |"
echo "      rankfile /F /T Author Title |"
echo "      (cd $out && gridleaf /F /JAuthor /R12 /Obooks /T$template)"
cd "$root"
# The "Next Page" links hold the base name as given, so the pages are written
# from inside their folder.
"$b/patchrow/patchrow" /F examples/books.txt Author Title Year Format |
    "$b/rankfile/rankfile" /F /T Author Title |
    (cd "$out" && "$b/gridleaf/gridleaf" /F /JAuthor /R12 /Obooks "/T$template")
echo "First lines of the sorted table:"
"$b/patchrow/patchrow" /F examples/books.txt Author Title Year Format |
    "$b/rankfile/rankfile" /F /T Author Title | head -n 4 | tr -d '\r'
echo
echo "Pages written:"
ls -1 "$out"
echo "Open $out/books.htm in a browser; each page links to the next."
