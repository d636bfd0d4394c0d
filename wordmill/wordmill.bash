# wordmill: its option letters. Every argument after /L or /T is a parameter;
# the first one after /T is the translation database.
_kestoline_letters[wordmill]="F P S W T TF L I H"

_kestoline_complete_wordmill() {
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
    [[ -n $mode ]] || return 1
    [[ $mode == T && $((COMP_CWORD - at)) -eq 1 ]] && _kestoline_files "$1"
    return 0
}
