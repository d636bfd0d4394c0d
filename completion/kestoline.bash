# bash completion for the Kestoline tools: the part they share. The build puts
# it together with each program's entry (<program>/<program>.bash) and the
# registration of every program of programs.txt into one file, which is
# installed under the name of each program; loading any of them registers all.
#
# Options begin with / or -. A program's entry sets its option letters in
# _kestoline_letters[<program>] and may define _kestoline_complete_<program>, which
# is asked first and returns 0 when it has completed the word.
declare -gA _kestoline_letters

# Completes file names behind the attached prefix $1 ("/T") from the partial
# path $2.
_kestoline_attached_files() {
    local prefix=$1 part=$2 f
    local IFS=$'\n'
    for f in $(compgen -f -- "$part"); do
        if [[ -d $f ]]; then
            COMPREPLY+=("$prefix$f/")
        else
            COMPREPLY+=("$prefix$f")
        fi
    done
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]]; then
        compopt -o nospace 2>/dev/null
    fi
}

_kestoline_files() {
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$1"))
}

# Field names: the title line of the file given by "< file" anywhere on the line.
_kestoline_title_names() {
    local i file=""
    for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
        [[ ${COMP_WORDS[i]} == '<' ]] && file=${COMP_WORDS[i + 1]}
    done
    [[ -n $file && -f $file && -r $file ]] || return 0
    head -n 1 -- "$file" | tr -d '\r' | tr '\t' '\n'
}

# Field names of a sparse file: every line's name but comments'.
_kestoline_sparse_names() {
    [[ -f $1 && -r $1 ]] || return 0
    awk '!/^#/ { sub(/\r$/, ""); sub(/^:+/, ""); sub(/:.*/, ""); if ($0 != "" && !seen[$0]++) print }' "$1"
}

# Prints $1 with the letters A to Z made small (and no other character, as the
# programs compare names).
_kestoline_fold() {
    local text=$1 upper=ABCDEFGHIJKLMNOPQRSTUVWXYZ lower=abcdefghijklmnopqrstuvwxyz i
    for ((i = 0; i < 26; i++)); do
        text=${text//"${upper:i:1}"/"${lower:i:1}"}
    done
    printf '%s' "$text"
}

# Offers the names (one a line on standard input) that begin with $1, ignoring
# the case of a-z, each behind the attached prefix $2 ("/J"), if given.
_kestoline_names() {
    local name start prefix=${2-}
    local IFS=$'\n'
    start=$(_kestoline_fold "$1")
    while read -r name; do
        [[ $(_kestoline_fold "$name") == "$start"* ]] && COMPREPLY+=("$prefix$name")
    done
    compopt -o filenames 2>/dev/null # quotes names that hold spaces
}

_kestoline() {
    local cmd=${1##*/} cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    case $prev in
        '<' | '>' | '>>' | '2>' | '&>' | '2>>')
            _kestoline_files "$cur"
            return 0
            ;;
    esac

    if declare -F "_kestoline_complete_$cmd" >/dev/null && "_kestoline_complete_$cmd" "$cur"; then
        return 0
    fi

    if [[ $cur == [/-]* ]]; then
        local letters=${_kestoline_letters[$cmd]-}
        [[ -n $letters ]] || return 0
        local lead=${cur:0:1} words="" l
        [[ ${cur:1:1} == [a-z] ]] && letters=${letters,,}
        for l in $letters; do words+=" $lead$l"; done
        [[ $lead == - ]] && words+=" --help --version --lf"
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
        return 0
    fi

    # A field argument: the names of the title line of the redirected input.
    _kestoline_names "$cur" < <(_kestoline_title_names)
    return 0
}
