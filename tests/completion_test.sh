#!/usr/bin/env bash
# Completes command lines with the bash completion file and compares the
# candidates, in a folder holding a few files. Every program's option letters
# are those its help screen (SOURCE_ROOT/<program>/golden/help.txt) shows.
#   completion_test.sh COMPLETION_FILE SOURCE_ROOT PROGRAM...
set -uo pipefail
file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$2" && pwd)
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir sub
touch page.htm sub/inner.tsv
printf 'Name\tCity\tHome Town\r\nAnn\tOslo\tX\r\n' >people.tsv
printf 'Name\tCITY\tnÄme\tÄrea\n' >mixed.tsv
printf '# Nick: not a field\n:Country: Norway\nName\nNick: Al\nCity: Oslo\n\nName: Bo\n' >sparse.txt
# shellcheck source=/dev/null
source "$file"

# Prints the sorted candidates for the line $1, completed at the word that ends
# in ^, else at its end.
candidates() {
    local line=$1 registration i
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
        if [[ ${COMP_WORDS[i]} == *^ ]]; then
            COMP_WORDS[i]=${COMP_WORDS[i]%^}
            COMP_CWORD=$i
        fi
    done
    COMP_LINE=${line/^/}
    COMP_POINT=${#COMP_LINE}
    registration=$(complete -p "${COMP_WORDS[0]}") || { echo "no completion for ${COMP_WORDS[0]}"; return; }
    registration=${registration#*-F }
    COMPREPLY=()
    "${registration%% *}" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failed=0
total=0

# "program /" offers /H and every option letter of its help screen, and no
# other letter (a longer word, such as WORDMILL's /TF, starts with one of them).
for p in "$@"; do
    total=$((total + 1))
    help_letters=$(grep -o '/[A-Z]' "$src/$p/golden/help.txt" 2>/dev/null | sort -u | tr '\n' ' ')
    got=$(candidates "$p /")
    problem=""
    for opt in $help_letters /H; do
        [[ " $got " == *" $opt "* ]] || problem+=" $opt missing;"
    done
    for opt in $got; do
        [[ " $help_letters /H " == *" ${opt:0:2} "* ]] || problem+=" $opt not on the help screen;"
    done
    if [ -z "$help_letters" ] || [ -n "$problem" ]; then
        failed=$((failed + 1))
        printf 'FAIL "%s /"\n    help screen: %s\n    got: %s\n   %s\n' "$p" "$help_letters" "$got" "$problem"
    fi
done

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
coldeal -|--help --lf --version -F -H
splayrow --|--help --lf --version
rowhound --l|--lf
rowhound /f|/f
rankfile 1 /|/F /H /T
cellpress /F 2 /|/F /H
wordmill /T|/T /TF
# gridleaf takes file names attached to /T and /O
gridleaf /F /Tpa|/Tpage.htm
gridleaf /tpe|/tpeople.tsv
gridleaf /Osu|/Osub/
gridleaf /Tsub/|/Tsub/inner.tsv
gridleaf /A|/ABOTTOM /AMIDDLE /ATOP
gridleaf /Am|
# and field names of the redirected input's title line to /J and /N
gridleaf /F /J^ < people.tsv|/JCity /JHome Town /JName
gridleaf /F -jc^ < people.tsv|-jCity
gridleaf < people.tsv /F /Nh|/NHome Town
gridleaf /F /nn^ < mixed.tsv|/nName /nnÄme
gridleaf /F /JC|
# wordmill: the argument after /T is a file, later ones and /L strings are not
wordmill 2 /T pe|people.tsv
wordmill /FT p|page.htm people.tsv
wordmill 2 /TF people.tsv |
wordmill /L pe|
wordmill /L x /|
# patchrow: the first positional argument is the file, then field names
patchrow /F pe|people.tsv
patchrow /F sparse.txt N|Name Nick
patchrow /F sparse.txt |City Country Name Nick
patchrow /F sparse.txt Name C|City Country
patchrow /F missing.txt |
# redirections complete file names for every program
coldeal 1 < pe|people.tsv
rankfile /F > pa|page.htm
coldeal 1|
# field names from the title line of the redirected input, wherever it stands,
# also behind --lf
coldeal --lf /F N^ < people.tsv|Name
coldeal /F N^ < people.tsv|Name
rowhound /F C|
coldeal /F ^ < people.tsv|City Home Town Name
wordmill /F H^ /L a b < people.tsv|Home Town
rankfile < people.tsv /F C|City
# names compare ignoring the case of a-z only, as the programs compare them
rowhound /F c^ < people.tsv|City
rowhound /F c^ < mixed.tsv|CITY
coldeal /F n^ < mixed.tsv|Name nÄme
coldeal /F NÄ^ < mixed.tsv|nÄme
coldeal /F nä^ < mixed.tsv|
coldeal /F ä^ < mixed.tsv|
patchrow /F sparse.txt n|Name Nick
CASES
echo "$((total - failed)) passed, $failed failed"
[ $failed -eq 0 ]
