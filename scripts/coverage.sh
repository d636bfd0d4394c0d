#!/usr/bin/env bash
# Builds the suite with gcov line coverage (KESTO_COVERAGE, unoptimised) into
# build-coverage/ (BUILD_DIR picks another folder), runs every test, and lists
# each line of the programs' and the library's code that no test ran, as
# file:line: text, then how many such lines each file has. The list goes to
# standard output, or to the file given:
#   scripts/coverage.sh [LIST]
# Lines a test never reaches by design are named in CONTRIBUTING.md.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-coverage}
list=${1:-/dev/stdout}
command -v gcov >/dev/null || { echo "coverage.sh: gcov not found (it comes with g++)" >&2; exit 1; }

echo "==> Building $build with coverage" >&2
BUILD_DIR="$build" bash "$root/scripts/build.sh" -DKESTO_COVERAGE=ON -DCMAKE_BUILD_TYPE=Debug >&2 || exit 1
find "$build" -name '*.gcda' -delete
echo "==> Running the tests" >&2
# The signal runs count nothing a test of their own does not, and take long
# unoptimised; the search for the least address space that runs RANKFILE finds
# none for a program with gcov's counters, whose C library then fails to load.
(cd "$build" && GTEST_FILTER=-RankfileExecutable.AnyAddressSpaceThatSucceedsOnceSucceedsWhenLarger \
    ctest --output-on-failure -j"$(nproc)" -E '^gridleaf_signals$' </dev/null >&2) ||
    echo "==> Some tests failed: the list below is of this run all the same" >&2

# The product's sources: the library and every program, without tests, fuzz
# targets and conventions rows.
mapfile -t programs < <(grep '^[a-z]' "$root/programs.txt")
product=$(cd "$root" && git ls-files -- kestoline "${programs[@]/%//}" | grep -E '\.(cpp|h)$' |
    grep -vE '(_test|_fuzz|_conventions)\.cpp$')

echo "==> Reading the counts (gcov)" >&2
work=$(mktemp -d "${TMPDIR:-/tmp}/kesto_coverage.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# One folder of .gcov files for each object: a header's lines count as run
# where any object that holds them ran them.
n=0
while IFS= read -r gcda; do
    n=$((n + 1))
    mkdir "$work/$n"
    (cd "$work/$n" && gcov -p -o "$(dirname "$gcda")" "$gcda" >/dev/null 2>&1)
done < <(find "$build" -name '*.gcda')
# Every .gcov file starts with its source line (line 0, "Source:").
find "$work" -name '*.gcov' -exec cat {} + | awk -v root="$root/" -v product="$product" '
    BEGIN { n = split(product, files, "\n"); for (i = 1; i <= n; ++i) wanted[files[i]] = 1 }
    {
        count = $0; sub(/:.*/, "", count); gsub(/ /, "", count)
        rest = $0; sub(/^[^:]*:/, "", rest)
        line = rest; sub(/:.*/, "", line); gsub(/ /, "", line)
        text = rest; sub(/^[^:]*:/, "", text)
        if (line == 0) {
            if (text ~ /^Source:/) {
                source = substr(text, 8)
                if (index(source, root) == 1) source = substr(source, length(root) + 1)
                if (!(source in wanted)) source = ""
            }
            next
        }
        if (source == "" || count == "-") next
        key = source ":" line
        if (count ~ /^(#####|=====)$/) { if (!(key in ran)) ran[key] = 0 }
        else ran[key] = 1
        texts[key] = text
    }
    END {
        for (key in ran) if (!ran[key]) print key "\t" texts[key]
    }' | sort -t: -k1,1 -k2,2n >"$work/never"

{
    sed 's/\t/: /' "$work/never"
    echo
    echo "Never run, per file:"
    cut -d: -f1 "$work/never" | uniq -c | awk '{ printf "    %5d %s\n", $1, $2 }'
    echo "    $(wc -l <"$work/never") lines in all"
} >"$list"
