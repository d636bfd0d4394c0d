# WORDMILL: exact lookup in a 50,000-entry table (beside a mawk hash join and cat),
# a whole-line lookup (beside cat), and the substring, whole-word and pattern
# modes beside sed and mawk making the same replacements.
gen_table "$DATA/table10.txt" "$LINES" 10
gen_table "$DATA/wordmill_records.txt" 1000000 4
wordmill=$(exe wordmill)

gen_exact "$DATA/wordmill_exact.txt"
# Lines of one word each (field 7) for the whole-line lookup.
[ -s "$DATA/wordmill_words.txt" ] || cut -f7 "$DATA/table10.txt" >"$DATA/wordmill_words.txt"
# Twelve words swapped to the other case, eight numbers framed by #.
[ -s "$DATA/wordmill_subst.txt" ] || {
    for w in alpha beta Gamma delta Epsilon zeta eta Theta iota kappa lambda Mu; do
        printf '%s\t%s\n' "$w" "$(echo "$w" | tr 'a-zA-Z' 'A-Za-z')"
    done
    for d in 11 22 33 44 55 66 77 88; do printf '%s\t#%s#\n' "$d" "$d"; done
} >"$DATA/wordmill_subst.txt"
# Patterns for field 1, the first match applied: each word's prefix, then a last 5.
[ -s "$DATA/wordmill_patterns.txt" ] || {
    for w in alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu; do
        printf '%s*\t%s-*\n' "$w" "$(echo "$w" | cut -c1 | tr a-z A-Z)"
    done
    printf '*5\t*-five\n'
} >"$DATA/wordmill_patterns.txt"

exact_mawk="mawk -F'\t' -v OFS='\t' 'NR == FNR { k = toupper(\$1); if (!(k in m)) m[k] = \$2; next }
      { k = toupper(\$7); if (k in m) \$7 = m[k]; print }' $DATA/wordmill_exact.txt $DATA/table10.txt"
row_same "wordmill 7 /T 50k exact ($LINES records)" \
    "$wordmill 7 /T $DATA/wordmill_exact.txt < $DATA/table10.txt" mawk "$exact_mawk"
row_stream "wordmill 7 /T 50k exact (field mode)" "$wordmill 7 /T $DATA/wordmill_exact.txt < $DATA/table10.txt" \
    "$DATA/table10.txt"
row_same "wordmill /T 50k exact, whole lines" "$wordmill /T $DATA/wordmill_exact.txt < $DATA/wordmill_words.txt" \
    mawk "mawk 'NR == FNR { k = toupper(\$1); if (!(k in m)) m[k] = \$2; next }
          { k = toupper(\$0); if (k in m) \$0 = m[k]; print }' $DATA/wordmill_exact.txt $DATA/wordmill_words.txt"
row_stream "wordmill /T 50k exact (line mode)" "$wordmill /T $DATA/wordmill_exact.txt < $DATA/wordmill_words.txt" \
    "$DATA/wordmill_words.txt"

# The same replacements as sed expressions and as mawk statements.
subst_sed=$(mawk -F'\t' '{ printf " -e s/%s/%s/g", $1, $2 }' "$DATA/wordmill_subst.txt")
subst_mawk=$(mawk -F'\t' '{ printf "gsub(/%s/, \"%s\"); ", $1, $2 }' "$DATA/wordmill_subst.txt")
word_sed=$(mawk -F'\t' '{ printf " -e \047s/\\b%s\\b/%s/g\047", $1, $2 }' "$DATA/wordmill_subst.txt")
row_same "wordmill /S /T 20 substrings (1M lines)" "$wordmill /S /T $DATA/wordmill_subst.txt < $DATA/wordmill_records.txt" \
    sed "LC_ALL=C sed$subst_sed $DATA/wordmill_records.txt"
row_same "wordmill /S /T 20 substrings (1M lines)" "$wordmill /S /T $DATA/wordmill_subst.txt < $DATA/wordmill_records.txt" \
    mawk "mawk '{ $subst_mawk print }' $DATA/wordmill_records.txt"
row_same "wordmill /W /T 20 whole words (1M lines)" "$wordmill /W /T $DATA/wordmill_subst.txt < $DATA/wordmill_records.txt" \
    sed "LC_ALL=C sed$word_sed $DATA/wordmill_records.txt"

# First matching pattern on field 1: sed anchors it at the line start and stops
# at the first substitution made (t); mawk tests the prefixes in turn.
pattern_sed=$(mawk -F'\t' '{
    s = $1; r = $2; sub(/\*$/, "", s); sub(/\*$/, "", r)
    if (s ~ /^\*/) printf " -e \047s/^\\([^\\t]*\\)%s\\t/\\1%s\\t/I\047 -e t", substr(s, 2), substr(r, 2)
    else printf " -e \047s/^%s\\([^\\t]*\\)/%s\\1/I\047 -e t", s, r
}' "$DATA/wordmill_patterns.txt")
pattern_mawk=$(mawk -F'\t' '{
    s = $1; r = $2; sub(/\*$/, "", s); sub(/\*$/, "", r)
    if (s ~ /^\*/) printf "else if ($1 ~ /%s$/) $1 = substr($1, 1, length($1) - %d) \"%s\"; ", substr(s, 2), length(s) - 1, substr(r, 2)
    else printf "else if (u ~ /^%s/) $1 = \"%s\" substr($1, %d); ", toupper(s), r, length(s) + 1
}' "$DATA/wordmill_patterns.txt")
row_same "wordmill /P 1 /T 13 patterns (1M records)" "$wordmill /P 1 /T $DATA/wordmill_patterns.txt < $DATA/wordmill_records.txt" \
    sed "LC_ALL=C sed$pattern_sed $DATA/wordmill_records.txt"
row_same "wordmill /P 1 /T 13 patterns (1M records)" "$wordmill /P 1 /T $DATA/wordmill_patterns.txt < $DATA/wordmill_records.txt" \
    mawk "mawk -F'\t' -v OFS='\t' '{ u = toupper(\$1); if (0) ; $pattern_mawk print }' $DATA/wordmill_records.txt"
