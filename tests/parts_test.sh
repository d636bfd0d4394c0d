#!/usr/bin/env bash
# Checks that every program of programs.txt has all its parts: its folder with
# its build file, code and tests, its conventions row, its golden help screen,
# its manual page, its fuzz target, its completion entry (registered, with every
# option letter of its usage lines) and its row in the README's table. What the
# parts hold is tested elsewhere: the rows and help screens by conventions_tests,
# the pages by man_pages.
#   parts_test.sh SOURCE_ROOT COMPLETION_FILE PROGRAM...
set -uo pipefail
src=$1 completion=$2
shift 2
failed=0
fail() {
    echo "FAIL $1: $2"
    failed=$((failed + 1))
}

for p in "$@"; do
    dir="$src/$p"
    for part in CMakeLists.txt main.cpp "$p.h" "$p.cpp" "${p}_conventions.cpp" golden/help.txt "$p.1" \
        "${p}_fuzz.cpp" "$p.bash"; do
        [ -f "$dir/$part" ] || fail "$p" "no $p/$part"
    done
    ls "$dir"/*_test.cpp >/dev/null 2>&1 || fail "$p" "no tests ($p/*_test.cpp)"
    grep -q "^| \`$p\` | " "$src/README.md" || fail "$p" "no row in the README's table"

    letters=$(bash -c 'source "$1" && complete -p "$2" >/dev/null && echo "${_kestoline_letters[$2]-}"' _ \
        "$completion" "$p")
    if [ -z "$letters" ]; then
        fail "$p" "not registered, or no option letters, in the completion ($p/$p.bash)"
    elif [ -f "$dir/golden/help.txt" ]; then
        for opt in $(grep -A1 '^Usage' "$dir/golden/help.txt" | grep -o '/[A-Z]' | sort -u); do
            [[ " $letters " == *" ${opt#/} "* ]] || fail "$p" "option $opt is not completed ($p/$p.bash)"
        done
    fi
done

echo "$# programs checked, $failed missing parts"
[ $failed -eq 0 ]
