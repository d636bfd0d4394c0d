# Shared by the benchmark scripts: data generation, timing and the ratio table.
# A program's rows live in bench/<program>.sh and are run by bench/run.sh.
#
# Rows (each prints one line of the table; CMD strings run through bash -c with
# pipefail, standard output to /dev/null unless CMD redirects it itself):
#   row LABEL OURS PEER_NAME PEER_CMD
#       times both commands; for jobs whose outputs differ on purpose.
#   row_same LABEL OURS PEER_NAME PEER_CMD
#       as row, and first checks that both write the same standard output
#       (ours with its CR bytes dropped, unless the bytes already agree).
#   row_cat LABEL OURS FILE
#       ours beside `cat FILE`: the cost of just reading the input.
#   row_stream LABEL OURS FILE
#       row_cat on every processor and on one (taskset -c 0).
#   row_alone LABEL CMD
#       one command without a peer (memory rows, jobs no standard tool does).
#   same_files LABEL OURS_PATH PEER_PATH
#       fails unless two output files (or directories) hold the same bytes, CR
#       dropped from ours as in row_same; for rows whose commands write files.
#
# Time is the median wall time of BENCH_RUNS runs (default 5), memory the largest
# peak resident size of those runs. Any command that exits non-zero stops the
# bench with the command, its status and its standard error. BENCH_LINES sets the
# size of the generated tables (default 2000000); data is kept per size.

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$BENCH_DIR/.." && pwd)
BIN="$ROOT/build-bench"
LINES=${BENCH_LINES:-2000000}
RUNS=${BENCH_RUNS:-5}
DATA="$BENCH_DIR/data/$LINES"
SCRATCH="$DATA/scratch"
mkdir -p "$DATA" "$SCRATCH"

# bench_build PROGRAM...: release binaries of those programs in build-bench/ (no tests).
bench_build() {
    cmake -S "$ROOT" -B "$BIN" -DCMAKE_BUILD_TYPE=Release -DKESTO_TESTS=OFF >/dev/null &&
        cmake --build "$BIN" -j"$(nproc)" --target "$@" >/dev/null
}

# exe NAME: path of a built program.
exe() { echo "$BIN/$1/$1"; }

# bench_build_scan FORM PROGRAM...: as bench_build, with the text searches' form
# forced (KESTO_SCAN=scalar or sse2), in build-bench-FORM/.
bench_build_scan() {
    local form=$1
    shift
    cmake -S "$ROOT" -B "$BIN-$form" -DCMAKE_BUILD_TYPE=Release -DKESTO_TESTS=OFF -DKESTO_SCAN="$form" >/dev/null &&
        cmake --build "$BIN-$form" -j"$(nproc)" --target "$@" >/dev/null
}

# exe_scan FORM NAME: path of a program built by bench_build_scan.
exe_scan() { echo "$BIN-$1/$2/$2"; }

# gen_table FILE LINES FIELDS: a title line f1..fN, then LINES records of words and numbers.
gen_table() {
    local file=$1 lines=$2 fields=$3
    [ -s "$file" ] && return 0
    mawk -v n="$lines" -v f="$fields" 'BEGIN {
        srand(42); OFS = "\t";
        for (j = 1; j <= f; j++) printf "%s%s", "f" j, (j < f ? "\t" : "\n");
        split("alpha beta Gamma delta Epsilon zeta eta Theta iota kappa lambda Mu", w, " ");
        for (i = 1; i <= n; i++) {
            for (j = 1; j <= f; j++) {
                if (j % 3 == 1) v = w[int(rand() * 12) + 1] int(rand() * 1000);
                else if (j % 3 == 2) v = int(rand() * 100000);
                else v = w[int(rand() * 12) + 1] " " w[int(rand() * 12) + 1];
                printf "%s%s", v, (j < f ? "\t" : "\n");
            }
        }
    }' >"$file.tmp" && mv "$file.tmp" "$file"
}

# gen_places FILE LINES: a title line f1..f10, then LINES records like gen_table's,
# but with keys as real sorts have them: field 3 one of 5000 authors ("Author0" ..
# "Author4999") and field 5 one of 11 places ("alphaville" .. "lambdaville"), so
# that keys share long beginnings and tie often.
gen_places() {
    local file=$1 lines=$2
    [ -s "$file" ] && return 0
    mawk -v n="$lines" 'BEGIN {
        srand(7); OFS = "\t";
        for (j = 1; j <= 10; j++) printf "%s%s", "f" j, (j < 10 ? "\t" : "\n");
        split("alpha beta Gamma delta Epsilon zeta eta Theta iota kappa lambda Mu", w, " ");
        split("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda", c, " ");
        for (i = 1; i <= n; i++) {
            for (j = 1; j <= 10; j++) {
                if (j == 3) v = "Author" int(rand() * 5000);
                else if (j == 5) v = c[int(rand() * 11) + 1] "ville";
                else if (j % 3 == 1) v = w[int(rand() * 12) + 1] int(rand() * 1000);
                else if (j % 3 == 2) v = int(rand() * 100000);
                else v = w[int(rand() * 12) + 1] " " w[int(rand() * 12) + 1];
                printf "%s%s", v, (j < 10 ? "\t" : "\n");
            }
        }
    }' >"$file.tmp" && mv "$file.tmp" "$file"
}

# bench_fail WHAT STDERR_FILE: reports a failed step and ends the bench.
bench_fail() {
    {
        echo
        echo "bench: FAILED: $1"
        [ -s "${2:-}" ] && { echo "--- its standard error:"; head -c 4000 "$2"; }
    } >&2
    exit 1
}

# run_once CMD OUT: runs CMD once, standard output to OUT; fails loudly.
run_once() {
    local err="$SCRATCH/stderr" status=0
    bash -o pipefail -c "$1" >"$2" 2>"$err" || status=$?
    [ "$status" -eq 0 ] || bench_fail "status $status from: $1" "$err"
}

# measure OUTVAR CMD [OUTVAR2 CMD2]: runs CMD $RUNS times, output to /dev/null; sets
# OUTVAR to "seconds peakKiB" (median time, largest peak). With a second command the
# two take turns, so a change in the machine's load falls on both alike.
measure() {
    local var1=$1 cmd1=$2 var2=${3:-} cmd2=${4:-} report="$SCRATCH/time" err="$SCRATCH/stderr"
    local times1=() times2=() peak1=0 peak2=0 i k cmd status start end kib seconds
    for ((i = 0; i < RUNS; i++)); do
        for k in 1 2; do
            [ "$k" -eq 2 ] && [ -z "$var2" ] && continue
            if [ "$k" -eq 1 ]; then cmd=$cmd1; else cmd=$cmd2; fi
            status=0
            start=$EPOCHREALTIME
            /usr/bin/time -o "$report" -f '%M' bash -o pipefail -c "$cmd" >/dev/null 2>"$err" || status=$?
            end=$EPOCHREALTIME
            [ "$status" -eq 0 ] || bench_fail "status $status from: $cmd" "$err"
            kib=$(tail -n 1 "$report")
            seconds=$(mawk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
            if [ "$k" -eq 1 ]; then
                times1+=("$seconds")
                [ "$kib" -gt "$peak1" ] && peak1=$kib
            else
                times2+=("$seconds")
                [ "$kib" -gt "$peak2" ] && peak2=$kib
            fi
        done
    done
    printf -v "$var1" '%s %s' "$(median "${times1[@]}")" "$peak1"
    [ -z "$var2" ] || printf -v "$var2" '%s %s' "$(median "${times2[@]}")" "$peak2"
}

# median NUMBER...: the middle one (the lower middle of an even count).
median() {
    printf '%s\n' "$@" | sort -n | mawk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

# same_bytes LABEL OURS_FILE PEER_FILE: equal bytes, or equal after dropping our CR.
same_bytes() {
    cmp -s "$2" "$3" && return 0
    tr -d '\r' <"$2" | cmp -s - "$3" && return 0
    echo >&2
    echo "bench: FAILED: outputs differ: $1" >&2
    echo "--- first differing lines (ours with CR dropped, then peer):" >&2
    diff <(tr -d '\r' <"$2") "$3" | head -n 10 >&2
    exit 1
}

# same_files LABEL OURS_PATH PEER_PATH: as same_bytes, for files or directories.
same_files() {
    local label=$1 a=$2 b=$3 f
    if [ -d "$a" ]; then
        [ -d "$b" ] || bench_fail "$label: $b is not a directory"
        diff <(cd "$a" && find . -type f | sort) <(cd "$b" && find . -type f | sort) >/dev/null ||
            bench_fail "$label: $a and $b hold different file names"
        while IFS= read -r f; do
            same_bytes "$label: $f" "$a/$f" "$b/$f"
        done < <(cd "$a" && find . -type f | sort)
    else
        same_bytes "$label" "$a" "$b"
    fi
}

# print_row LABEL OURS_RESULT PEER_NAME PEER_RESULT
print_row() {
    local label=$1 a=$2 peer=$3 b=$4
    local ta=${a% *} ma=${a#* } tb=${b% *} mb=${b#* } ratio
    ratio=$(mawk -v x="$ta" -v y="$tb" 'BEGIN { if (y > 0) printf "%.2f", x / y; else print "-" }')
    printf '%-60s %8ss %7sM   %-10s %8ss %7sM   %6s\n' "$label" "$ta" "$((ma / 1024))" "$peer" "$tb" "$((mb / 1024))" "$ratio"
}

# row LABEL OURS_CMD PEER_NAME PEER_CMD: times both and prints one table row.
row() {
    local a b
    measure a "$2" b "$4"
    print_row "$1" "$a" "$3" "$b"
}

# row_same LABEL OURS_CMD PEER_NAME PEER_CMD: checks equal output, then as row.
row_same() {
    run_once "$2" "$SCRATCH/ours.out"
    run_once "$4" "$SCRATCH/peer.out"
    same_bytes "$1" "$SCRATCH/ours.out" "$SCRATCH/peer.out"
    rm -f "$SCRATCH/ours.out" "$SCRATCH/peer.out"
    row "$@"
}

# row_cat LABEL OURS_CMD FILE: ours beside cat reading the same file.
row_cat() {
    row "$1" "$2" cat "cat $3"
}

# row_stream LABEL OURS_CMD FILE: row_cat on every processor, and again with ours
# kept to one (taskset -c 0): what the threads buy.
row_stream() {
    row_cat "$1 beside cat" "$2" "$3"
    row_cat "$1 beside cat (one processor)" "taskset -c 0 $2" "$3"
}

# row_alone LABEL CMD: one command, no peer.
row_alone() {
    local a
    measure a "$2"
    printf '%-60s %8ss %7sM\n' "$1" "${a% *}" "$((${a#* } / 1024))"
}

row_header() {
    printf '%-60s %9s %8s   %-10s %9s %8s   %6s\n' "job" "ours" "mem" "peer" "time" "mem" "ratio"
    echo "(median of $RUNS runs; ratio = ours / peer, below 1 is faster)"
}

# gen_exact FILE: a 50,000-entry exact translation table whose keys look like field
# 7 of gen_table (a word and a number below 1000), every seventh upper-cased.
gen_exact() {
    [ -s "$1" ] && return 0
    mawk 'BEGIN {
        split("alpha beta Gamma delta Epsilon zeta eta Theta iota kappa lambda Mu", w, " ");
        for (i = 0; i < 50000; i++) {
            k = w[i % 12 + 1] int(i / 12);
            if (i % 7 == 0) k = toupper(k);
            printf "%s\tv%d\n", k, i;
        }
    }' >"$1.tmp" && mv "$1.tmp" "$1"
}

# measure_all CMD...: runs every command $RUNS times, taking turns, output to
# /dev/null; sets CPU_TIMES[k], WALL_TIMES[k] (seconds, medians; CPU is user +
# system of the command and its children, to the millisecond) and PEAKS[k] (the
# largest peak resident KiB) for the k-th command.
measure_all() {
    local report="$SCRATCH/time" err="$SCRATCH/stderr" cpus="$SCRATCH/cpu" i k n=$# status start end kib
    local -a cmds=("$@") cpu wall
    CPU_TIMES=() WALL_TIMES=() PEAKS=()
    for ((k = 0; k < n; k++)); do PEAKS[k]=0; done
    for ((i = 0; i < RUNS; i++)); do
        for ((k = 0; k < n; k++)); do
            status=0
            start=$EPOCHREALTIME
            # The subshell's times: its own, then its children's (the command's).
            (
                /usr/bin/time -o "$report" -f '%M' bash -o pipefail -c "${cmds[k]}" >/dev/null 2>"$err" || exit $?
                times >"$cpus"
            ) || status=$?
            end=$EPOCHREALTIME
            [ "$status" -eq 0 ] || bench_fail "status $status from: ${cmds[k]}" "$err"
            cpu[k]+=" $(mawk 'NR == 2 {
                split($1, u, /[ms]/); split($2, s, /[ms]/);
                printf "%.3f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpus")"
            wall[k]+=" $(mawk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')"
            kib=$(tail -n 1 "$report")
            [ "$kib" -gt "${PEAKS[k]}" ] && PEAKS[k]=$kib
        done
    done
    for ((k = 0; k < n; k++)); do
        # shellcheck disable=SC2086
        CPU_TIMES[k]=$(median ${cpu[k]})
        # shellcheck disable=SC2086
        WALL_TIMES[k]=$(median ${wall[k]})
    done
}

# ratio A B: A / B to two places.
ratio() { mawk -v x="$1" -v y="$2" 'BEGIN { if (y > 0) printf "%.2f", x / y; else print "-" }'; }
