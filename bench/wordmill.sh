# WORDMILL: exact lookup in a 50,000-entry table (beside a mawk hash join) and
# 20 substring replacements per line (beside sed with the same 20 substitutions).
gen_table "$DATA/wordmill_records.txt" 1000000 4
[ -s "$DATA/wordmill_exact.txt" ] || mawk 'BEGIN {
    split("alpha beta Gamma delta Epsilon zeta eta Theta iota kappa lambda Mu", w, " ");
    for (i = 0; i < 50000; i++) {
        k = w[i % 12 + 1] int(i / 12);
        if (i % 7 == 0) k = toupper(k);
        printf "%s\tv%d\n", k, i;
    }
}' > "$DATA/wordmill_exact.txt"
[ -s "$DATA/wordmill_subst.txt" ] || {
    for w in alpha beta Gamma delta Epsilon zeta eta Theta iota kappa lambda Mu; do
        printf '%s\t%s\n' "$w" "$(echo "$w" | tr 'a-zA-Z' 'A-Za-z')"
    done
    for d in 11 22 33 44 55 66 77 88; do printf '%s\t#%s#\n' "$d" "$d"; done
} > "$DATA/wordmill_subst.txt"
wordmill_sed=$(mawk -F'\t' '{ printf " -e s/%s/%s/g", $1, $2 }' "$DATA/wordmill_subst.txt")

row_same "wordmill 1 /T 50k exact (1M records)" "$(exe wordmill) 1 /T $DATA/wordmill_exact.txt < $DATA/wordmill_records.txt" \
    mawk "mawk -F'\t' -v OFS='\t' 'NR == FNR { k = toupper(\$1); if (!(k in m)) m[k] = \$2; next }
          { k = toupper(\$1); if (k in m) \$1 = m[k]; print }' $DATA/wordmill_exact.txt $DATA/wordmill_records.txt"
row_same "wordmill /S /T 20 substrings (1M lines)" "$(exe wordmill) /S /T $DATA/wordmill_subst.txt < $DATA/wordmill_records.txt" \
    sed "sed$wordmill_sed $DATA/wordmill_records.txt"
