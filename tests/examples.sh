#!/usr/bin/env bash
# Runs the examples of documentation files and compares their output.
#
#   examples.sh EXAMPLES_DIR DOC...
#
# The programs must be on PATH. An example is a line "$ command" inside a
# ```sh fence of a Markdown file, or inside .EX/.EE of a man page; the lines
# after it, up to the next "$ " line or the end of the block, are its expected
# output. A command line ending in a backslash or a pipe goes on on the next line.
# Each document runs in a fresh copy of EXAMPLES_DIR; every command runs there in
# its own bash, standard error joined to standard output, CR bytes dropped.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: $0 EXAMPLES_DIR DOC..." >&2; exit 2; }
examples=$(cd "$1" && pwd)
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Splits one document into cmd.N / exp.N files in the current folder.
split_examples() {
    awk -v man="$2" '
    function unroff(s,    out, i, c, n) {
        out = ""
        for (i = 1; i <= length(s); i++) {
            c = substr(s, i, 1)
            if (c != "\\") { out = out c; continue }
            n = substr(s, i + 1, 1)
            if (n == "e") { out = out "\\"; i++ }
            else if (n == "-") { out = out "-"; i++ }
            else if (n == "&") { i++ }
            else if (n == "(") {
                n = substr(s, i + 2, 2)
                if (n == "dq") out = out "\""
                else if (n == "aq") out = out "'\''"
                else if (n == "rs") out = out "\\"
                else if (n == "ti") out = out "~"
                else if (n == "ha") out = out "^"
                else out = out "?(" n ")"
                i += 3
            } else { out = out c }
        }
        return out
    }
    function start(cmd) { n++; file = "cmd." n; printf "%s\n", cmd > file; close(file)
                          file = "exp." n; printf "" > file; close(file); open = 1 }
    {
        line = $0
        if (man) {
            if (line ~ /^\.EX/) { inblock = 1; open = 0; next }
            if (line ~ /^\.EE/) { inblock = 0; open = 0; next }
            if (!inblock) next
            if (line ~ /^\.[A-Za-z]/) next
            line = unroff(line)
        } else {
            if (!inblock && line ~ /^```sh[ \t]*$/) { inblock = 1; open = 0; next }
            if (inblock && line ~ /^```/) { inblock = 0; open = 0; next }
            if (!inblock) next
        }
        if (cont) { printf "%s\n", line >> ("cmd." n); close("cmd." n); cont = (line ~ /[\\|][ \t]*$/); next }
        if (line ~ /^\$ /) { start(substr(line, 3)); cont = (line ~ /[\\|][ \t]*$/); next }
        if (open) { printf "%s\n", line >> ("exp." n); close("exp." n) }
    }
    END { print n + 0 > "count" }
    ' "$1"
}

failed=0
total=0
for doc in "$@"; do
    doc=$(cd "$(dirname "$doc")" && pwd)/$(basename "$doc")
    name=$(basename "$doc")
    man=0
    case "$doc" in *.md) ;; *) man=1 ;; esac
    dir="$work/$name"
    mkdir -p "$dir/split" && cp -R "$examples" "$dir/run"
    (cd "$dir/split" && split_examples "$doc" "$man")
    count=$(cat "$dir/split/count" 2>/dev/null || echo 0)
    if [ "$count" -eq 0 ]; then
        echo "FAIL $name: no examples found"
        failed=$((failed + 1))
        continue
    fi
    for ((i = 1; i <= count; i++)); do
        total=$((total + 1))
        cmd=$(cat "$dir/split/cmd.$i")
        got=$( (cd "$dir/run" && bash -c "$cmd" 2>&1 </dev/null) | tr -d '\r'; echo x)
        want=$(cat "$dir/split/exp.$i"; echo x)
        if [ "$got" != "$want" ]; then
            failed=$((failed + 1))
            echo "FAIL $name: \$ $cmd"
            diff <(printf '%s' "${want%x}") <(printf '%s' "${got%x}") | sed 's/^/    /'
        fi
    done
    echo "$name: $count examples"
done
echo "$((total - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
