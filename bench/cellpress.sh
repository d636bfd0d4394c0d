# CELLPRESS: rewrite one field through a format.
gen_table "$DATA/table10.txt" "$LINES" 10
row_same "cellpress 2 '[%-8s]' ($LINES lines)" "$(exe cellpress) 2 '[%-8s]' < $DATA/table10.txt" \
    mawk "mawk -F'\t' -v OFS='\t' '{ \$2 = sprintf(\"[%-8s]\", \$2); print }' $DATA/table10.txt"
row_same "cellpress /F f6 '%q%.5s%q'" "$(exe cellpress) /F f6 '%q%.5s%q' < $DATA/table10.txt" \
    mawk "mawk -F'\t' -v OFS='\t' '{ if (NR > 1) \$6 = sprintf(\"\\\"%.5s\\\"\", \$6); print }' $DATA/table10.txt"
row_stream "cellpress 2 '[%-8s]'" "$(exe cellpress) 2 '[%-8s]' < $DATA/table10.txt" "$DATA/table10.txt"
