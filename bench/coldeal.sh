# COLDEAL: reorder and duplicate fields of a 10-field file.
gen_table "$DATA/table10.txt" "$LINES" 10
row_same "coldeal 7 3 1 3 ($LINES lines)" "$(exe coldeal) 7 3 1 3 < $DATA/table10.txt" \
    mawk "mawk -F'\t' -v OFS='\t' '{print \$7,\$3,\$1,\$3}' $DATA/table10.txt"
row_same "coldeal --lf 7 3 1 3 (LF line ends)" "$(exe coldeal) --lf 7 3 1 3 < $DATA/table10.txt" \
    mawk "mawk -F'\t' -v OFS='\t' '{print \$7,\$3,\$1,\$3}' $DATA/table10.txt"
row_same "coldeal 1 2 3 (cut-able)" "$(exe coldeal) 1 2 3 < $DATA/table10.txt" \
    cut "cut -f1-3 $DATA/table10.txt"
row_stream "coldeal 3 1 2 2 9" "$(exe coldeal) 3 1 2 2 9 < $DATA/table10.txt" "$DATA/table10.txt"
