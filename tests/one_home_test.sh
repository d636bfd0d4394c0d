#!/usr/bin/env bash
# Keeps CONTRIBUTING.md's table of shared rules true where a machine can: no
# source outside a rule's home writes a line end by hand, searches for TABs,
# reads a number's digits or folds case itself. Test files are not looked at.
# Usage: one_home_test.sh SOURCE_DIR
set -uo pipefail
root=$1

# rule  home (files that may)  pattern (grep -P, comments dropped)
rules=(
    "line-end|kestoline/textstream.h kestoline/textstream.cpp|\\\\r\\\\n|(?<![=!<>])=\\s*'\\\\r'"
    "tab-scan|kestoline/tabscan.h kestoline/tabscan.cpp|memchr\\([^;]*'\\\\t'|0x0909090909090909|set1_epi8\\('\\\\t'\\)"
    "number|kestoline/kestoline.h kestoline/kestoline.cpp|\\*\\s*10\\s*\\+|\\b(strto[lu]l?l?|ato[il]l?|sto[il]l?)\\s*\\("
    "folding|kestoline/kestoline.h kestoline/kestoline.cpp|\\b(toupper|tolower)\\b|'a'\\s*-\\s*'A'|'A'\\s*-\\s*'a'|0x80\\s*-\\s*'a'|^\\s*(inline\\s+|static\\s+)*[\\w:<>]+\\s+Fold(?!ed)\\w*\\s*\\("
)

# Where a program keeps its own form, and why: file|rule|reason.
allowed=(
)

# The sources that go into the library and the programs: SOURCE_DIR's own list.
sources() {
    local dir=$1
    for folder in kestoline $(grep '^[a-z]' "$dir/programs.txt"); do
        for f in "$dir/$folder"/*.cpp "$dir/$folder"/*.h; do
            [ -e "$f" ] || continue
            case "$f" in *_test.cpp | *_fuzz.cpp | *_conventions.cpp) continue ;; esac
            echo "${f#"$dir"/}"
        done
    done
}

stripped=$(mktemp -d)
trap 'rm -rf "$stripped"' EXIT

# check DIR: prints every finding as file:line: rule: text; returns 1 if any.
# Comments are dropped first, from a copy of each source.
check() {
    local dir=$1 status=0 rule home pattern file entry found
    local -a files=()
    mapfile -t files < <(sources "$dir")
    rm -rf "${stripped:?}"/*
    (cd "$dir" && for file in "${files[@]}"; do dirname "$file"; done | sort -u | (cd "$stripped" && xargs mkdir -p))
    (cd "$dir" && awk -v to="$stripped" '{ sub(/\/\/.*$/, ""); print > (to "/" FILENAME) }' "${files[@]}")
    for r in "${rules[@]}"; do
        IFS='|' read -r rule home _ <<<"$r"
        pattern=${r#"$rule|$home|"}
        local -a looked=()
        for file in "${files[@]}"; do [[ " $home " == *" $file "* ]] || looked+=("$file"); done
        found=$(cd "$stripped" && grep -nHP "$pattern" "${looked[@]}") || found=
        for entry in "${allowed[@]}"; do
            IFS='|' read -r file _ <<<"$entry"
            [[ $entry == "$file|$rule|"* ]] || continue
            if ! grep -q "^$file:" <<<"$found"; then
                echo "$file: $rule: allowed, but nothing there any more: drop it from the list"
                status=1
            fi
            found=$(grep -v "^$file:" <<<"$found")
        done
        [ -n "$found" ] || continue
        sed "s/^\([^:]*:[0-9]*\):/\1: $rule:/" <<<"$found"
        status=1
    done
    return $status
}

if ! check "$root"; then
    echo "one_home: a shared rule written again outside its home (CONTRIBUTING.md, \"Adding a shared rule\")" >&2
    exit 1
fi

# The check itself: each copy planted in a small tree of its own is found.
scratch=$(mktemp -d)
trap 'rm -rf "$stripped" "$scratch"' EXIT
planted=(
    "line-end|out.PutWritten(\"x\\r\\n\", 3);"
    "line-end|    pCur[-1] = '\\r';"
    "tab-scan|const void* p = std::memchr(pText, '\\t', n);"
    "tab-scan|constexpr uint64_t kTabs = 0x0909090909090909;"
    "number|for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');"
    "number|int n = std::atoi(text);"
    "folding|c = static_cast<char>(std::toupper(c));"
    "folding|inline char FoldLetter(char c) { return c; }"
    "folding|return c - ('a' - 'A');"
)
mkdir -p "$scratch/kestoline" "$scratch/tally"
echo tally >"$scratch/programs.txt"
cp "$root/kestoline/"*.h "$root/kestoline/"*.cpp "$scratch/kestoline/"
for entry in "${allowed[@]}"; do
    IFS='|' read -r file _ <<<"$entry"
    mkdir -p "$scratch/$(dirname "$file")"
    echo "$(dirname "$file")" >>"$scratch/programs.txt"
    cp "$root/$file" "$scratch/$file"
done
failed=0
for p in "${planted[@]}"; do
    rule=${p%%|*}
    printf '%s\n' "${p#*|}" >"$scratch/tally/tally.cpp"
    found=$(check "$scratch")
    if ! grep -q "^tally/tally.cpp:1: $rule:" <<<"$found"; then
        echo "one_home: the check misses a planted $rule copy: ${p#*|}" >&2
        failed=1
    fi
    # The same line as a comment, or in a test, is no copy.
    printf '// %s\n' "${p#*|}" >"$scratch/tally/tally.cpp"
    printf '%s\n' "${p#*|}" >"$scratch/tally/tally_test.cpp"
    if ! check "$scratch" >/dev/null; then
        echo "one_home: the check takes a comment or a test for a copy: ${p#*|}" >&2
        failed=1
    fi
    rm -f "$scratch/tally/tally_test.cpp"
done
exit $failed
