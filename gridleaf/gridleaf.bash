# gridleaf: its option letters. Values are attached to the letter: file names
# to /T and /O (/Tpage.htm, /Obooks), a place to /A (/ATOP), field names of the
# title line to /J and /N (/JAuthor).
_kestoline_letters[gridleaf]="A D F J M N O R T I H"

_kestoline_complete_gridleaf() {
    local cur=$1
    if [[ $cur == [/-][TtOo]* ]]; then
        _kestoline_attached_files "${cur:0:2}" "${cur:2}"
        return 0
    fi
    if [[ $cur == [/-][JjNn]* ]]; then
        _kestoline_names "${cur:2}" "${cur:0:2}" < <(_kestoline_title_names)
        return 0
    fi
    if [[ $cur == [/-][Aa]* ]]; then
        local lead=${cur:0:2}
        COMPREPLY=($(compgen -P "$lead" -W "TOP MIDDLE BOTTOM" -- "${cur:2}"))
        return 0
    fi
    return 1
}
