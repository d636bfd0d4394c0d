#!/usr/bin/env bash
# Checks the manual pages: each renders without a warning, has the sections a
# reader looks for, names the version its program prints and explains every
# option letter of the program's usage line, and --lf.
#   man_test.sh BIN_ROOT SOURCE_ROOT SUITE_PAGE SUITE_VERSION PROGRAM...
# (BIN_ROOT/<program>/<program> is the built program, SOURCE_ROOT/<program>/<program>.1
# its page.)
set -uo pipefail
bin_root=$1 src=$2 suite_page=$3 suite_version=$4
shift 4
failed=0
total=0
bad=0
fail() {
    echo "FAIL $1: $2"
    bad=1
}
# Ends the checks of one page.
count() {
    total=$((total + 1))
    failed=$((failed + bad))
    bad=0
}

# Renders with every warning on; prints the warnings, if any.
render_warnings() {
    local page=$1 out
    out=$(groff -man -ww -z "$page" 2>&1)
    if command -v man >/dev/null; then
        out+=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    fi
    printf '%s' "$out"
}

# `man -k tab-delimited` finds the page: its NAME line holds the word. A
# program's NAME line is "name \- what it does", which kestoline(7) and the
# package description take.
check_name_line() {
    local page=$1 name=$2 program=${3-} line
    line=$(sed -n '/^\.SH NAME/{n;p;}' "$page")
    grep -q 'tab-delimited' <<<"$line" || fail "$name" "NAME line lacks \"tab-delimited\": $line"
    [ -z "$program" ] || [[ $line == "$program \\- "* ]] ||
        fail "$name" "NAME line is not \"$program \\- what it does\": $line"
}

check_sections() {
    local page=$1 name=$2 section
    shift 2
    for section in "$@"; do
        grep -qx "\.SH \"*$section\"*" "$page" || fail "$name" "no $section section"
    done
}

for p in "$@"; do
    page="$src/$p/$p.1"
    [ -f "$page" ] || { fail "$p" "no manual page $page"; count; continue; }
    warnings=$(render_warnings "$page")
    [ -z "$warnings" ] || fail "$p.1" "render warnings: $warnings"
    check_sections "$page" "$p.1" NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"
    check_name_line "$page" "$p.1" "$p"
    grep -q '^\.BR kestoline (7)' "$page" || fail "$p.1" "SEE ALSO lacks kestoline(7)"
    # The title line's name and version, as the program prints them.
    upper=${p^^}
    title=$("$bin_root/$p/$p" '/?' | head -n 1 | tr -d '\r')
    version=${title##*Version }
    grep -q "^\.TH $upper 1 [0-9-]* \"$upper $version\" " "$page" ||
        fail "$p.1" ".TH does not carry \"$upper $version\" from: $title"
    # Every option letter of the usage line is explained under OPTIONS.
    usage=$("$bin_root/$p/$p" '/?' | tr -d '\r' | grep -A1 '^Usage' | grep -o '/[A-Z?]' | sort -u)
    tags=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | grep -A1 '^\.TP' | grep -v '^\.TP')
    for opt in $usage; do
        grep -q -- "^\.B[IR]* $opt" <<<"$tags" || fail "$p.1" "option $opt has no entry under OPTIONS"
    done
    # and so is --lf, which the frame gives every program.
    grep -qxF -- '.B \-\-lf' <<<"$tags" || fail "$p.1" "--lf has no entry under OPTIONS"
    count
done

warnings=$(render_warnings "$suite_page")
[ -z "$warnings" ] || fail kestoline.7 "render warnings: $warnings"
check_sections "$suite_page" kestoline.7 NAME DESCRIPTION EXAMPLES "SEE ALSO"
check_name_line "$suite_page" kestoline.7
grep -q "^\.TH KESTOLINE 7 [0-9-]* \"Kestoline Tools $suite_version\"" "$suite_page" ||
    fail kestoline.7 ".TH does not carry the suite version $suite_version"
grep -q "version $suite_version," "$suite_page" || fail kestoline.7 "text does not name version $suite_version"
count

echo "$((total - failed)) passed, $failed failed"
[ $failed -eq 0 ]
