#!/usr/bin/env bash
# Completes command lines with the bash completion file and compares the
# candidates, in a folder holding a few files.
#   completion_test.sh COMPLETION_FILE
set -uo pipefail
file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir sub
touch page.htm people.tsv sub/inner.tsv
# shellcheck source=/dev/null
source "$file"

# Prints the sorted candidates for the line $1, completed at its end.
candidates() {
    local line=$1 spec
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    spec=$(complete -p "${COMP_WORDS[0]}") || { echo "no completion for ${COMP_WORDS[0]}"; return; }
    spec=${spec#*-F }
    COMPREPLY=()
    "${spec%% *}" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failed=0
total=0
while IFS='|' read -r line want; do
    [[ -z $line || $line == '#'* ]] && continue
    total=$((total + 1))
    got=$(candidates "$line")
    if [[ $got != "$want" ]]; then
        failed=$((failed + 1))
        printf 'FAIL "%s"\n    want: %s\n    got:  %s\n' "$line" "$want" "$got"
    fi
done <<'CASES'
# line|candidates (sorted, space-separated)
coldeal /|/F /H
coldeal -|--help --version -F -H
rowhound /f|/f
rowhound /|/F /H /N /P
rankfile 1 /|/F /H /T
splayrow /|/D /F /H
cellpress /F 2 /|/F /H
patchrow /|/A /F /H /I
wordmill /T|/T /TF
gridleaf /|/A /D /F /H /I /J /M /N /O /R /T
# gridleaf takes file names attached to /T and /O
gridleaf /F /Tpa|/Tpage.htm
gridleaf /tpe|/tpeople.tsv
gridleaf /Osu|/Osub/
gridleaf /Tsub/|/Tsub/inner.tsv
gridleaf /A|/ABOTTOM /AMIDDLE /ATOP
gridleaf /Am|
# wordmill: the argument after /T is a file, later ones and /L strings are not
wordmill 2 /T pe|people.tsv
wordmill /FT p|page.htm people.tsv
wordmill 2 /TF people.tsv |
wordmill /L pe|
wordmill /L x /|
# patchrow: the first positional argument is the file, then field names
patchrow /F pe|people.tsv
patchrow /F people.tsv N|
# redirections complete file names for every program
coldeal 1 < pe|people.tsv
rankfile /F > pa|page.htm
coldeal 1|
CASES
echo "$((total - failed)) passed, $failed failed"
[ $failed -eq 0 ]
