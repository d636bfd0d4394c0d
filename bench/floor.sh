# Each streaming program beside the floor of its job: bench_floor reads the same
# file in large pieces and finds every TAB and line end with the scan form the
# programs use, and no filter can take less. All on one processor (taskset -c 0),
# in CPU time (user + system), every command of the table timed in the same run,
# taking turns; then the same jobs on every processor in wall time beside cat,
# and a pipeline of two programs beside cat | cat. BENCH_FLOOR_LINES sets the
# size (default 6,000,000 records of 10 fields, about 510 MB).
FLOOR_LINES=${BENCH_FLOOR_LINES:-6000000}
FLOOR_DATA="$BENCH_DIR/data/$FLOOR_LINES"
mkdir -p "$FLOOR_DATA"
gen_table "$FLOOR_DATA/table10.txt" "$FLOOR_LINES" 10
gen_exact "$FLOOR_DATA/wordmill_exact.txt"
floor_file="$FLOOR_DATA/table10.txt"
floor_mb=$(($(wc -c <"$floor_file") / 1000000))

# Label, command line (standard input is the file) and target ratio of each job.
floor_labels=("coldeal 3 1 2 2 9" "rowhound /P 5 'beta*'" "cellpress 2 '[%-8s]'" "splayrow 6"
    "gridleaf /R1000" "wordmill 7 /T (50,000-entry exact table)")
floor_cmds=("$(exe coldeal) 3 1 2 2 9" "$(exe rowhound) /P 5 'beta*'" "$(exe cellpress) 2 '[%-8s]'"
    "$(exe splayrow) 6" "$(exe gridleaf) /R1000" "$(exe wordmill) 7 /T $FLOOR_DATA/wordmill_exact.txt")
floor_targets=(1.25 1.1 1.2 1.5 1.7 2.2)
floor_cat_targets=(2.0 2.0 2.0 2.5 3.0 3.5)
floor_exe="$BIN/bench/bench_floor"

# The floor counts what a plain tool counts.
run_once "$floor_exe < $floor_file" "$SCRATCH/floor.out"
read -r floor_tabs floor_lines <"$SCRATCH/floor.out"
[ "$floor_tabs $floor_lines" = "$(tr -cd '\t' <"$floor_file" | wc -c) $(wc -l <"$floor_file")" ] ||
    bench_fail "bench_floor counted $floor_tabs TABs and $floor_lines line ends in $floor_file"

# table NAME-OF-FIRST NAME-OF-SECOND FIRST-LABEL TARGETS: the header, the
# reference row (the first command measured) and each job's row, its ratio taken
# on the first time; FIRST and SECOND name the arrays of times to show.
table() {
    local -n first=$1 second=$2 targets=$4
    local firstName=CPU secondName=wall
    [ "$1" = CPU_TIMES ] || { firstName=wall; secondName=CPU; }
    printf '%-44s %8s %8s %7s   %6s %6s\n' "job" "$firstName" "$secondName" "mem" "ratio" "target"
    printf '%-44s %7ss %7ss %6sM\n' "$3" "${first[0]}" "${second[0]}" "$((PEAKS[0] / 1024))"
    for k in "${!floor_labels[@]}"; do
        printf '%-44s %7ss %7ss %6sM   %6s %6s\n' "${floor_labels[k]}" "${first[k + 1]}" "${second[k + 1]}" \
            "$((PEAKS[k + 1] / 1024))" "$(ratio "${first[k + 1]}" "${first[0]}")" "${targets[k]}"
    done
}

# compare TITLE PREFIX REFERENCE LABEL FIRST SECOND TARGETS: measures REFERENCE and
# every job on the file, each command behind PREFIX, and prints their table.
compare() {
    local -a cmds=("$2$3")
    local c
    for c in "${floor_cmds[@]}"; do cmds+=("$2$c < $floor_file"); done
    echo
    echo "$1"
    measure_all "${cmds[@]}"
    table "$5" "$6" "$4" "$7"
}

compare "Beside the floor ($floor_lines lines, $floor_mb MB; one processor; CPU = user + system; median of $RUNS)" \
    "taskset -c 0 " "$floor_exe < $floor_file" "floor (bench_floor)" CPU_TIMES WALL_TIMES floor_targets
compare "Beside cat (every processor; wall time; median of $RUNS)" \
    "" "cat $floor_file" "cat" WALL_TIMES CPU_TIMES floor_cat_targets

echo
echo "A pipeline of two programs beside cat | cat (every processor; median of $RUNS)"
printf '%-44s %8s %8s %7s   %6s\n' "job" "wall" "CPU" "mem" "ratio"
measure_all "cat $floor_file | cat" \
    "$(exe coldeal) 3 1 2 2 9 < $floor_file | $(exe rowhound) /P 2 'beta*'"
printf '%-44s %7ss %7ss %6sM\n' "cat | cat" "${WALL_TIMES[0]}" "${CPU_TIMES[0]}" "$((PEAKS[0] / 1024))"
printf '%-44s %7ss %7ss %6sM   %6s\n' "coldeal 3 1 2 2 9 | rowhound /P 2 'beta*'" "${WALL_TIMES[1]}" "${CPU_TIMES[1]}" \
    "$((PEAKS[1] / 1024))" "$(ratio "${WALL_TIMES[1]}" "${WALL_TIMES[0]}")"
