# patchrow: its option letters. The first argument that is not an option is the
# sparse file, the others are its field names.
_kestoline_letters[patchrow]="A F I H"

_kestoline_complete_patchrow() {
    [[ $1 == [/-]* ]] && return 1
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != [/-]* ]]; then
            _kestoline_names "$1" < <(_kestoline_sparse_names "${COMP_WORDS[i]}")
            return 0
        fi
    done
    _kestoline_files "$1"
    return 0
}
