# Shared by the benchmark scripts: data generation, timing and the ratio table.
# A program's rows live in bench/<program>.sh and are run by bench/run.sh.

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$BENCH_DIR/.." && pwd)
BIN="$ROOT/build-bench"
DATA="$BENCH_DIR/data"
LINES=${BENCH_LINES:-2000000}
mkdir -p "$DATA"

# bench_build PROGRAM...: release binaries of those programs in build-bench/ (no tests).
bench_build() {
    cmake -S "$ROOT" -B "$BIN" -DCMAKE_BUILD_TYPE=Release -DKESTO_TESTS=OFF >/dev/null &&
        cmake --build "$BIN" -j"$(nproc)" --target "$@" >/dev/null
}

# exe NAME: path of a built program.
exe() { echo "$BIN/$1/$1"; }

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
    }' > "$file"
}

# measure OUTVAR CMD...: runs CMD (through bash -c), output to /dev/null;
# sets OUTVAR to "seconds peakKiB".
measure() {
    local var=$1; shift
    local report
    report=$(mktemp)
    /usr/bin/time -o "$report" -f '%e %M' bash -c "$*" >/dev/null 2>&1 || true
    printf -v "$var" '%s' "$(tail -n 1 "$report")"
    rm -f "$report"
}

# row LABEL OURS_CMD PEER_NAME PEER_CMD: times both and prints one table row.
row() {
    local label=$1 ours=$2 peer=$3 theirs=$4 a b
    measure a "$ours"
    measure b "$theirs"
    local ta=${a% *} ma=${a#* } tb=${b% *} mb=${b#* }
    local ratio
    ratio=$(mawk -v x="$ta" -v y="$tb" 'BEGIN { if (y > 0) printf "%.2f", x / y; else print "-" }')
    printf '%-44s %8ss %7sM   %-10s %8ss %7sM   %6s\n' "$label" "$ta" "$((ma / 1024))" "$peer" "$tb" "$((mb / 1024))" "$ratio"
}

row_header() {
    printf '%-44s %9s %8s   %-10s %9s %8s   %6s\n' "job" "ours" "mem" "peer" "time" "mem" "ratio"
}
