# RANKFILE: sort a 10-field file on one and on two keys, random and already sorted.
gen_table "$DATA/table10.txt" "$LINES" 10
[ -s "$DATA/table10_sorted.txt" ] ||
    LC_ALL=C sort -s -f -t $'\t' -k1,1 "$DATA/table10.txt" > "$DATA/table10_sorted.txt"
sort1="LC_ALL=C sort --parallel=1 -s -f -t \$'\t' -k1,1"
row_same "rankfile 1 (random)" "$(exe rankfile) 1 < $DATA/table10.txt" \
    sort "$sort1 $DATA/table10.txt"
row_same "rankfile 1 (already sorted)" "$(exe rankfile) 1 < $DATA/table10_sorted.txt" \
    sort "$sort1 $DATA/table10_sorted.txt"
row_same "rankfile 3 2 (random)" "$(exe rankfile) 3 2 < $DATA/table10.txt" \
    sort "LC_ALL=C sort --parallel=1 -s -f -t \$'\t' -k3,3 -k2,2 $DATA/table10.txt"
if command -v mlr >/dev/null; then
    row_same "rankfile /F f1 (random)" "$(exe rankfile) /F f1 < $DATA/table10.txt" \
        mlr "mlr --tsv sort -c f1 $DATA/table10.txt"
fi
