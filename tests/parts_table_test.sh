#!/usr/bin/env bash
# Holds CONTRIBUTING.md's table of what fails when a part of a program is
# missing, for the checks that need no build: in a copy of the sources, each
# part of one program is taken away in turn, and program_parts (and, where the
# table says so, bash_completion) must fail on it, naming it, while the table's
# row for that part names those tests.
#   parts_table_test.sh SOURCE_ROOT
set -uo pipefail
src=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
p=coldeal
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
total=0
fail() {
    echo "FAIL $1"
    failed=$((failed + 1))
}

# A fresh copy of what the checks read, and its completion file made as the build makes it.
fresh() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/fuzz/corpus" "$work/tree/completion"
    local q
    cp "$src/programs.txt" "$src/README.md" "$src/CONTRIBUTING.md" "$work/tree/"
    cp "$src/completion/kestoline.bash" "$work/tree/completion/"
    for q in $(grep '^[a-z]' "$src/programs.txt"); do
        cp -r "$src/$q" "$work/tree/$q"
        [ ! -d "$src/fuzz/corpus/$q" ] || cp -r "$src/fuzz/corpus/$q" "$work/tree/fuzz/corpus/$q"
    done
}
programs() { grep '^[a-z]' "$work/tree/programs.txt"; }
completion() {
    local q
    {
        cat "$work/tree/completion/kestoline.bash"
        for q in $(programs); do
            [ ! -f "$work/tree/$q/$q.bash" ] || cat "$work/tree/$q/$q.bash"
        done
        echo "complete -F _kestoline $(programs | tr '\n' ' ')"
    } >"$work/completion.bash"
}
# run_check TEST: runs one check on the copy; its output goes to $work/out.
run_check() {
    completion
    case "$1" in
        program_parts) bash "$here/parts_test.sh" "$work/tree" "$work/completion.bash" $(programs) ;;
        bash_completion) bash "$here/completion_test.sh" "$work/completion.bash" "$work/tree" $(programs) ;;
    esac >"$work/out" 2>&1
}

# The table's row for a part: the test names of its second column.
row_tests() {
    grep -F "$1" "$src/CONTRIBUTING.md" | grep '^| ' | head -n 1 | awk -F' [|] ' '{ print $NF }'
}

fresh
for check in program_parts bash_completion; do
    total=$((total + 1))
    run_check "$check" || { fail "$check fails on the sources as they are:"; cat "$work/out"; }
done

# part to take away (relative to the copy) | the table's words for it | the checks that
# fail | what each says, in the same order, separated by ";"
while IFS='|' read -r part words checks says; do
    [[ -z $part || $part == '#'* ]] && continue
    fresh
    case "$part" in
        programs.txt) sed -i "/^$p\$/d" "$work/tree/programs.txt" ;;
        README-row) sed -i "/^| \`$p\` | /d" "$work/tree/README.md" ;;
        README-section) sed -i "s/^### $p: /### $p, /" "$work/tree/README.md" ;;
        README-example) awk -v p="$p" '/^##/ { inside = index($0, "### " p ": ") == 1 } !(inside && /^\$ /)' \
            "$src/README.md" >"$work/tree/README.md" ;;
        *) rm -rf "${work:?}/tree/${part//tally/$p}" ;;
    esac
    listed=$(row_tests "$words")
    IFS=';' read -r -a sayings <<<"$says"
    n=0
    for check in $checks; do
        says=${sayings[n]}
        n=$((n + 1))
        total=$((total + 1))
        if [[ " $listed " != *"\`$check\`"* ]]; then
            fail "CONTRIBUTING.md: the row of \"$words\" does not name $check (it names: ${listed:-no row})"
        elif run_check "$check"; then
            fail "$check passes without $part"
        elif ! grep -qF -- "$says" "$work/out"; then
            fail "$check fails without $part, but does not say \"$says\":"
            sed 's/^/    /' "$work/out" | head -n 20
        fi
    done
done <<'CASES'
programs.txt|the line in `programs.txt`|program_parts|programs.txt does not list it
tally/CMakeLists.txt|`CMakeLists.txt`|program_parts|no coldeal/CMakeLists.txt
tally/main.cpp|`main.cpp`|program_parts|no coldeal/main.cpp
tally/tally.h|`tally.h`|program_parts|no coldeal/coldeal.h
tally/tally.cpp|`tally.cpp`|program_parts|no coldeal/coldeal.cpp
tally/tally_test.cpp|its tests|program_parts|no tests
tally/tally_conventions.cpp|the conventions row|program_parts|no coldeal/coldeal_conventions.cpp
tally/golden|`golden/help.txt`|program_parts bash_completion|no coldeal/golden/help.txt;FAIL "coldeal /"
tally/tally.1|the manual page|program_parts|no coldeal/coldeal.1
tally/tally_fuzz.cpp|the fuzz target|program_parts|no coldeal/coldeal_fuzz.cpp
fuzz/corpus/tally|its seed corpus|program_parts|no seed corpus
tally/tally.bash|the completion entry|program_parts bash_completion|not registered;FAIL "coldeal /"
README-row|the README row|program_parts|no row in the README's table
README-section|the README section|program_parts|no section
README-example|the README section|program_parts|has no example
CASES

echo "$((total - failed)) passed, $failed failed"
[ $failed -eq 0 ]
