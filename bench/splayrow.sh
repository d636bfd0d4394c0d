# SPLAYROW: one record per list item (space lists, and comma lists with padding).
gen_table "$DATA/table10.txt" "$LINES" 10
[ -s "$DATA/lists10.txt" ] ||
    mawk -F'\t' -v OFS='\t' 'NR > 1 { $3 = $1 ", " $3 " ," $7 } { print }' "$DATA/table10.txt" > "$DATA/lists10.txt"
row_same "splayrow '/D ' 3 ($LINES lines)" "$(exe splayrow) '/D ' 3 < $DATA/table10.txt" \
    mawk "mawk -F'\t' -v OFS='\t' '{ n = split(\$3, a, \" \"); for (i = 1; i <= n; i++) { \$3 = a[i]; print } }' $DATA/table10.txt"
row_same "splayrow 3 (comma lists, trimmed)" "$(exe splayrow) 3 < $DATA/lists10.txt" \
    mawk "mawk -F'\t' -v OFS='\t' '{ n = split(\$3, a, \",\"); for (i = 1; i <= n; i++) { v = a[i]; sub(/^ +/, \"\", v); sub(/ +\$/, \"\", v); \$3 = v; print } }' $DATA/lists10.txt"
row_stream "splayrow '/D ' 3" "$(exe splayrow) '/D ' 3 < $DATA/table10.txt" "$DATA/table10.txt"
row_stream "splayrow 3 (comma lists)" "$(exe splayrow) 3 < $DATA/lists10.txt" "$DATA/lists10.txt"
