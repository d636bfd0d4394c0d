#!/usr/bin/env bash
# Checks that every program of programs.txt has all its parts: its folder with
# its build file, code and tests, its conventions row, its golden help screen,
# its manual page, its fuzz target and seed corpus, its completion entry
# (registered, with every option letter of its usage lines), its row in the
# README's table and its section under "The programs" with an example; and that
# every program folder and README row is in programs.txt. What the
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
    [ -d "$src/fuzz/corpus/$p" ] && [ -n "$(ls -A "$src/fuzz/corpus/$p")" ] ||
        fail "$p" "no seed corpus (fuzz/corpus/$p/)"
    grep -q "^| \`$p\` | " "$src/README.md" || fail "$p" "no row in the README's table"
    # its section: from "### p: ..." to the next heading, with an example "$ p ..."
    section=$(awk -v p="$p" '/^##/ { inside = index($0, "### " p ": ") == 1; next } inside' "$src/README.md")
    if [ -z "$section" ]; then
        fail "$p" "no section \"### $p: what it does\" in the README"
    elif ! grep -q "^\\$ .*\b$p\b" <<<"$section"; then
        fail "$p" "its README section has no example (\"\$ $p ...\" in a sh block)"
    fi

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

# The other way: a program folder or a README row missing from programs.txt
# would drop out of the build, the tests and the package unseen.
listed=" $* "
for build_file in "$src"/*/CMakeLists.txt; do
    grep -q '^[[:space:]]*kesto_program(' "$build_file" || continue
    p=$(basename "$(dirname "$build_file")")
    [[ $listed == *" $p "* ]] || fail "$p" "its folder builds a program, but programs.txt does not list it"
done
for p in $(sed -n 's/^| `\([a-z0-9_-]*\)` | .*/\1/p' "$src/README.md"); do
    [[ $listed == *" $p "* ]] || fail "$p" "the README's table lists it, but programs.txt does not"
done

echo "$# programs checked, $failed missing parts"
[ $failed -eq 0 ]
