#!/usr/bin/env bash
# GRIDLEAF /O stopped from outside: signals that end it, at random moments while
# the threads share a large input file, and a file size limit on both paths.
# Nothing may be left but whole pages, and the template as it was.
# Usage: signals_test.sh GRIDLEAF [RUNS] [SECONDS] [SEED]: RUNS signal runs (100),
# fewer if SECONDS (60) run out first; SEED (1) picks the moments, each a share of
# the whole run's time, so that a failed run can be given the same ones again.
set -u
exe=$1
runs=${2:-100}
budget=${3:-60}
seed=${4:-1}
RANDOM=$seed
dir=$(mktemp -d "${TMPDIR:-/tmp}/gridleaf_signals.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
ulimit -c 0
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# About 24 MB: a title line, then groups of one to five records on field 2.
mawk 'BEGIN {
    srand(11); OFS = "\t"; print "Id", "Group", "Text", "More"
    for (i = 0; i < 600000; ++i) {
        if (left-- <= 0) { key = "g" i; left = int(rand() * 5) }
        print i, key, "some <b>text</b> & more " i, "x"
    }
}' >"$dir/in.txt"
printf '<HTML><BODY>\n<H1>Page %%PAGE%%</H1>\n%%TABLE%%\n<P>%%PAGE%%</P>\n</BODY></HTML>\n' >"$dir/t.htm"
cp "$dir/t.htm" "$dir/t.orig"

# Leftovers of the run that wrote into $dir/out: temporary files, pages that do
# not end with the template's tail, or a changed template.
check() {
    local what=$1 pages=("$dir"/out/page*.htm) left
    left=$(cd "$dir/out" && ls -A | grep -v '^page[0-9]*\.htm$' | head -n 3)
    [ -z "$left" ] || fail "$what: left $left"
    if [ -e "${pages[0]}" ]; then
        # Each page's last 16 bytes, one line a page when every page is whole.
        local ends
        ends=$(tail -q -c 16 "${pages[@]}" | grep -c -x $'</BODY></HTML>\r')
        [ "$ends" -eq ${#pages[@]} ] || fail "$what: $((${#pages[@]} - ends)) half pages"
    fi
    cmp -s "$dir/t.htm" "$dir/t.orig" || fail "$what: template changed"
}

sanitizer() {
    if grep -q "Sanitizer" "$dir/err"; then
        fail "$1: sanitizer report"
        head -n 40 "$dir/err"
    fi
}

run_args=(/F /J2 /R300 "/O$dir/out/page" "/T$dir/t.htm")

# A whole run, timed, sets the range of the moments to stop the others at.
mkdir "$dir/out"
start=$EPOCHREALTIME
"$exe" "${run_args[@]}" <"$dir/in.txt" 2>"$dir/err"
status=$?
end=$EPOCHREALTIME
[ $status -eq 0 ] || fail "whole run: status $status: $(head -c 300 "$dir/err")"
sanitizer "whole run"
check "whole run"
pages=$(ls "$dir/out" | wc -l)
[ "$pages" -gt 100 ] || fail "whole run wrote $pages pages"
whole_ms=$(mawk -v a="$start" -v b="$end" 'BEGIN { printf "%d", (b - a) * 1000 + 1 }')

# Signals whose default action ends the process, in turn.
signals=(INT TERM HUP QUIT PIPE XFSZ USR1 USR2 ALRM VTALRM PROF XCPU)
numbers=()
for name in "${signals[@]}"; do numbers+=("$(kill -l "$name")"); done
stopped=0
done_runs=0
SECONDS=0
for ((i = 0; i < runs && SECONDS < budget; i++)); do
    rm -rf "$dir/out" && mkdir "$dir/out"
    k=$((i % ${#signals[@]}))
    # A command started with & ignores INT and QUIT unless given them back.
    env --default-signal=INT,QUIT "$exe" "${run_args[@]}" <"$dir/in.txt" 2>"$dir/err" &
    pid=$!
    share=$((RANDOM * 32768 + RANDOM)) # below 2^30
    sleep "$(mawk -v share=$share -v ms=$whole_ms 'BEGIN { printf "%.3f", share / 2^30 * ms / 1000 }')"
    kill -s "${signals[k]}" $pid 2>/dev/null
    { wait $pid; } 2>/dev/null
    status=$?
    done_runs=$((done_runs + 1))
    if [ $status -eq $((128 + numbers[k])) ]; then
        stopped=$((stopped + 1))
    elif [ $status -ne 0 ]; then
        fail "run $i (SIG${signals[k]}, seed $seed): status $status: $(head -c 300 "$dir/err")"
    fi
    sanitizer "run $i (SIG${signals[k]})"
    check "run $i (SIG${signals[k]})"
done
echo "signal runs: $done_runs, stopped by their signal: $stopped (whole run ${whole_ms} ms, $pages pages, seed $seed)"
[ $stopped -gt 0 ] || fail "no run was stopped by its signal"

# A file size limit below a page: the page in progress goes, whether the input
# is shared between threads (a file) or read by one (a pipe), and whether the
# limit's signal ends the run or is ignored and the write fails.
limit_args=(/F /J2 /R5000 "/O$dir/out/page" "/T$dir/t.htm")
for path in file pipe; do
    for action in default ignore; do
        rm -rf "$dir/out" && mkdir "$dir/out"
        (
            ulimit -f 200
            [ $action = ignore ] && trap '' XFSZ
            if [ $path = file ]; then
                exec "$exe" "${limit_args[@]}" <"$dir/in.txt" 2>"$dir/err"
            else
                cat "$dir/in.txt" | "$exe" "${limit_args[@]}" 2>"$dir/err"
            fi
        ) 2>/dev/null
        status=$?
        what="ulimit -f, $path, signal $action"
        if [ $action = default ]; then
            [ $status -eq 153 ] || fail "$what: status $status: $(head -c 300 "$dir/err")"
        else
            [ $status -eq 1 ] || fail "$what: status $status"
            [ "$(cat "$dir/err")" = "Can't write file \"$dir/out/page.htm\"."$'\r' ] ||
                fail "$what: message $(head -c 300 "$dir/err")"
        fi
        sanitizer "$what"
        check "$what"
        [ -z "$(ls -A "$dir/out")" ] || fail "$what: left $(ls -A "$dir/out" | head -n 3)"
    done
done

[ $failures -eq 0 ] || { echo "$failures failures (seed $seed)"; exit 1; }
echo "all passed"
