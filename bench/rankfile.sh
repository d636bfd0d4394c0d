# RANKFILE: sort a 10-field file on one and on two keys, random and already in
# order, on keys with few values that share long beginnings, beside sort on one
# thread and with its default threads, and a file larger than the address space
# allowed.
gen_table "$DATA/table10.txt" "$LINES" 10
gen_places "$DATA/places10.txt" "$LINES"
[ -s "$DATA/table10_sorted.txt" ] ||
    LC_ALL=C sort -s -f -t $'\t' -k1,1 "$DATA/table10.txt" > "$DATA/table10_sorted.txt"
[ -s "$DATA/table10_by2.txt" ] ||
    LC_ALL=C sort -s -f -t $'\t' -k2,2 "$DATA/table10.txt" > "$DATA/table10_by2.txt"
# The keys hold no article and fold like sort -f in the C locale, so the orders agree.
sort1="LC_ALL=C sort --parallel=1 -s -f -t \$'\t'"
sortn="LC_ALL=C sort -s -f -t \$'\t'"
row_same "rankfile 1 (random)" "$(exe rankfile) 1 < $DATA/table10.txt" \
    sort "$sort1 -k1,1 $DATA/table10.txt"
row_same "rankfile 1 (already sorted)" "$(exe rankfile) 1 < $DATA/table10_sorted.txt" \
    sort "$sort1 -k1,1 $DATA/table10_sorted.txt"
row_same "rankfile 3 2 (random)" "$(exe rankfile) 3 2 < $DATA/table10.txt" \
    sort "$sort1 -k3,3 -k2,2 $DATA/table10.txt"
row_same "rankfile 5 3 (random, sort threads)" "$(exe rankfile) 5 3 < $DATA/table10.txt" \
    sort "$sortn -k5,5 -k3,3 $DATA/table10.txt"
row_same "rankfile 5 3 (few values, sort threads)" "$(exe rankfile) 5 3 < $DATA/places10.txt" \
    sort "$sortn -k5,5 -k3,3 $DATA/places10.txt"
row_same "rankfile 2 (in order, sort threads)" "$(exe rankfile) 2 < $DATA/table10_by2.txt" \
    sort "$sortn -k2,2 $DATA/table10_by2.txt"
if command -v mlr >/dev/null; then
    row_same "rankfile /F f1 (random)" "$(exe rankfile) /F f1 < $DATA/table10.txt" \
        mlr "mlr --tsv sort -c f1 $DATA/table10.txt"
fi

# Larger than memory: about 4.35 times the table under a 400 MB address space,
# so the records go through temporary files. Both sides run under the limit.
if [ "${BENCH_LARGE:-1}" != 0 ]; then
    gen_table "$DATA/table10_large.txt" "$((LINES * 435 / 100))" 10
    limit="ulimit -v 400000;"
    row_same "rankfile 5 3 (4.35x, ulimit -v 400000)" \
        "$limit $(exe rankfile) 5 3 < $DATA/table10_large.txt" \
        sort "$limit $sortn -k5,5 -k3,3 $DATA/table10_large.txt"
fi
