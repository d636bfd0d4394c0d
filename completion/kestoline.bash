# bash completion for the Kestoline tools. The same file is installed under the
# name of each program; loading any of them registers all eight.
#
# Options begin with / or -; gridleaf takes its values attached to the option
# letter (/Tpage.htm, /Obooks, /ATOP), wordmill takes a file after /T.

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

# Offers the names (one a line on standard input) that begin with $1.
_kestoline_names() {
    local name
    local IFS=$'\n'
    while read -r name; do
        [[ $name == "$1"* ]] && COMPREPLY+=("$name")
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

    # wordmill: every argument after /L or /T is a parameter; the first one
    # after /T is the translation database.
    if [[ $cmd == wordmill ]]; then
        local i word mode="" at=0
        for ((i = 1; i < COMP_CWORD; i++)); do
            word=${COMP_WORDS[i]}
            [[ $word == [/-]* && $word != --* ]] || continue
            if [[ ${word:1} == *[Tt]* ]]; then
                mode=T at=$i
                break
            elif [[ ${word:1} == *[Ll]* ]]; then
                mode=L at=$i
                break
            fi
        done
        if [[ -n $mode ]]; then
            [[ $mode == T && $((COMP_CWORD - at)) -eq 1 ]] && _kestoline_files "$cur"
            return 0
        fi
    fi

    if [[ $cmd == gridleaf && $cur == [/-][TtOo]* ]]; then
        _kestoline_attached_files "${cur:0:2}" "${cur:2}"
        return 0
    fi
    if [[ $cmd == gridleaf && $cur == [/-][Aa]* ]]; then
        local lead=${cur:0:2}
        COMPREPLY=($(compgen -P "$lead" -W "TOP MIDDLE BOTTOM" -- "${cur:2}"))
        return 0
    fi

    if [[ $cur == [/-]* ]]; then
        local letters
        case $cmd in
            coldeal | cellpress) letters="F H" ;;
            rowhound) letters="F N P H" ;;
            rankfile) letters="F T H" ;;
            splayrow) letters="F D H" ;;
            wordmill) letters="F P S W T TF L I H" ;;
            gridleaf) letters="A D F J M N O R T I H" ;;
            patchrow) letters="A F I H" ;;
            *) return 0 ;;
        esac
        local lead=${cur:0:1} words="" l
        [[ ${cur:1:1} == [a-z] ]] && letters=${letters,,}
        for l in $letters; do words+=" $lead$l"; done
        [[ $lead == - ]] && words+=" --help --version"
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
        return 0
    fi

    # patchrow: the first argument that is not an option is the sparse file, the
    # others are its field names.
    if [[ $cmd == patchrow ]]; then
        local i
        for ((i = 1; i < COMP_CWORD; i++)); do
            if [[ ${COMP_WORDS[i]} != [/-]* ]]; then
                _kestoline_names "$cur" < <(_kestoline_sparse_names "${COMP_WORDS[i]}")
                return 0
            fi
        done
        _kestoline_files "$cur"
        return 0
    fi

    # A field argument: the names of the title line of the redirected input.
    _kestoline_names "$cur" < <(_kestoline_title_names)
    return 0
}

complete -F _kestoline coldeal rowhound rankfile splayrow cellpress wordmill gridleaf patchrow
