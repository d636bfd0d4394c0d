# PATCHROW: convert a sparse file of $LINES records (about 5 lines each), with a
# default value and a sticky field, beside a mawk script doing the same work.
# File names starting with / read as options, so both run inside $DATA.
if [ ! -s "$DATA/sparse.txt" ]; then
    mawk -v n="$LINES" 'BEGIN {
        srand(42);
        print "# generated sparse database"; print "Title"; print "Author"; print "Year"; print "Format"; print "Pages";
        print ":Format: Paperback"; print ":Author"; print "";
        split("alpha beta Gamma delta Epsilon zeta eta Theta iota kappa lambda Mu", w, " ");
        for (i = 1; i <= n; i++) {
            if (i == 1 || rand() < 0.3) print "Author: " w[int(rand() * 12) + 1] " " w[int(rand() * 12) + 1];
            print "Title: " w[int(rand() * 12) + 1] " of the " w[int(rand() * 12) + 1] " " i;
            if (rand() < 0.9) print "Year: " 1800 + int(rand() * 220);
            if (rand() < 0.2) print "format: Hardcover";
            if (rand() < 0.5) print "Pages: " 50 + int(rand() * 900);
            if (rand() < 0.1) print "Note: time 12:30, shelf " int(rand() * 40);
            print "";
        }
    }' > "$DATA/sparse.txt"
fi
# The same conversion in mawk: FIELDS is the field list, DEFLIST=1 takes the
# file's field-list lines (reading the file twice, like patchrow does), HEADING=1
# writes the names first.
sparse_awk='
function lookup(name) { name = toupper(name); return (name in idx) ? idx[name] : 0 }
function add(name) { if (!lookup(name)) { nf++; names[nf] = name; idx[toupper(name)] = nf } }
function emit(   i, out, v) {
    out = "";
    for (i = 1; i <= nf; i++) {
        v = hc[i] ? cur[i] : (hd[i] ? def[i] : "");
        out = out (i > 1 ? "\t" : "") v;
        if (!sticky[i]) hc[i] = 0;
    }
    print out; cnt = 0;
}
BEGIN { m = split(fields, F, " "); for (i = 1; i <= m; i++) { nf++; names[nf] = F[i]; idx[toupper(F[i])] = nf } }
FNR == 1 {
    pass++;
    if (heading && pass == 1 + deflist) { out = names[1]; for (i = 2; i <= nf; i++) out = out "\t" names[i]; print out }
}
/^#/ { next }
{
    first = substr($0, 1, 1); s = $0; sub(/^:+/, "", s);
    c = index(s, ":");
    if (c) { name = substr(s, 1, c - 1); rest = substr(s, c + 1) } else { name = s; rest = "" }
    if (deflist && pass == 1) { if (name != "" && first != ":" && rest == "") add(name); next }
    if (name == "") { if (cnt) emit(); next }
    k = lookup(name); if (!k) next;
    if (first == ":") {
        if (rest != "") { sub(/^[ \t]+/, "", rest); def[k] = rest; hd[k] = 1 } else sticky[k] = 1;
    } else if (rest != "") { sub(/^[ \t]+/, "", rest); cur[k] = rest; hc[k] = 1; cnt++ }
}
END { if (cnt) emit() }'
row_same "patchrow sparse.txt 4 fields ($LINES recs)" "cd $DATA && $(exe patchrow) sparse.txt Title Author Year Format" \
    mawk "cd $DATA && mawk -v fields='Title Author Year Format' '$sparse_awk' sparse.txt"
row_same "patchrow /F sparse.txt (field list, 2 reads)" "cd $DATA && $(exe patchrow) /F sparse.txt" \
    mawk "cd $DATA && mawk -v deflist=1 -v heading=1 '$sparse_awk' sparse.txt sparse.txt"
