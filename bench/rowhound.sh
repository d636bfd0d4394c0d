# ROWHOUND: select records of a 10-field file on exact and wildcard criteria.
gen_table "$DATA/table10.txt" "$LINES" 10
row_same "rowhound 3 \"beta gamma\" (exact)" "$(exe rowhound) 3 'beta gamma' < $DATA/table10.txt" \
    mawk "LC_ALL=C mawk -F'\t' 'toupper(\$3) == \"BETA GAMMA\"' $DATA/table10.txt"
# grep stops at the first match when its output is /dev/null: both write to a file here.
row "rowhound 3 \"beta gamma\" (exact, to file)" "$(exe rowhound) 3 'beta gamma' < $DATA/table10.txt > $SCRATCH/ours.txt" \
    grep "LC_ALL=C grep -i \$'^[^\t]*\t[^\t]*\tbeta gamma\t' $DATA/table10.txt > $SCRATCH/peer.txt"
same_files "rowhound 3 \"beta gamma\" (exact, to file)" "$SCRATCH/ours.txt" "$SCRATCH/peer.txt"
row_same "rowhound /P 1 \"alpha*\"" "$(exe rowhound) /P 1 'alpha*' < $DATA/table10.txt" \
    mawk "LC_ALL=C mawk -F'\t' 'toupper(\$1) ~ /^ALPHA/' $DATA/table10.txt"
row "rowhound /P 1 \"alpha*\" (to file)" "$(exe rowhound) /P 1 'alpha*' < $DATA/table10.txt > $SCRATCH/ours.txt" \
    grep "LC_ALL=C grep -i '^alpha' $DATA/table10.txt > $SCRATCH/peer.txt"
same_files "rowhound /P 1 \"alpha*\" (to file)" "$SCRATCH/ours.txt" "$SCRATCH/peer.txt"
row_same "rowhound /P 1 \"*a?5\" /N 6 \"zeta*\"" "$(exe rowhound) /P 1 '*a?5' /N /P 6 'zeta*' < $DATA/table10.txt" \
    mawk "LC_ALL=C mawk -F'\t' 'toupper(\$1) ~ /A.5\$/ && toupper(\$6) !~ /^ZETA/' $DATA/table10.txt"
# A later field with few distinct values ("alphaville" .. "lambdaville"): about
# one record in eleven is found.
gen_places "$DATA/places10.txt" "$LINES"
row_stream "rowhound /P 5 'beta*' (field 5)" "$(exe rowhound) /P 5 'beta*' < $DATA/places10.txt" "$DATA/places10.txt"
