# GRIDLEAF: one million records into paged HTML, beside mawk scripts that write
# the same bytes (same rows, escaping, table breaks, page files and links).
GL_LINES=${GRIDLEAF_LINES:-1000000}
GL_DATA="$DATA/gridleaf$GL_LINES.txt"
GL_SORTED="$DATA/gridleaf${GL_LINES}_sorted.txt"
if [ ! -s "$GL_DATA" ]; then
    gen_table "$DATA/gridleaf_raw$GL_LINES.txt" "$GL_LINES" 10
    # Every fifth record gets markup and an ampersand to escape.
    mawk -F'\t' -v OFS='\t' 'NR > 1 && NR % 5 == 0 { $3 = "<i>" $3 "</i> & co" } 1' \
        "$DATA/gridleaf_raw$GL_LINES.txt" > "$GL_DATA"
    rm -f "$DATA/gridleaf_raw$GL_LINES.txt"
fi
if [ ! -s "$GL_SORTED" ]; then
    { head -n 1 "$GL_DATA"; tail -n +2 "$GL_DATA" | LC_ALL=C sort -s -t"$(printf '\t')" -k1,1; } > "$GL_SORTED"
fi
GL_OUT="$DATA/gridleaf_pages"
rm -rf "$GL_OUT" && mkdir -p "$GL_OUT/ours" "$GL_OUT/mawk"

# Shared awk functions: escaping and one cell.
GL_AWK_LIB='
function esc(s) { gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); gsub(/>/, "\\&gt;", s); return s }
function cell(s, L) { return "<T" L ">" (s == "" ? "&nbsp;" : esc(s)) "</T" L ">\r\n" }
function heading(   i, h) { h = "<TABLE BORDER>\r\n\r\n<TR>\r\n"; for (i = 1; i <= NF; i++) h = h cell($i, "H"); return h "</TR>\r\n" }
'
GL_MAWK_STDOUT="$GL_OUT/stdout.awk"
cat > "$GL_MAWK_STDOUT" <<AWK
$GL_AWK_LIB
BEGIN { FS = "\t"; R = 1000 }
NR == 1 { head = heading(); next }
{
    if (rows == R) { printf "</TABLE>\r\n\r\n<P>\r\n"; rows = 0 }
    if (rows == 0) printf "%s", head
    row = "\r\n<TR>\r\n"
    for (i = 1; i <= NF; i++) row = row cell(\$i, "D")
    printf "%s</TR>\r\n", row
    rows++
}
END { if (NR > 1) printf "</TABLE>\r\n" }
AWK

GL_MAWK_FILES="$GL_OUT/files.awk"
cat > "$GL_MAWK_FILES" <<AWK
$GL_AWK_LIB
function name(k) { return base (k == 1 ? "" : k) ".htm" }
BEGIN { FS = "\t"; R = 10000 }
NR == 1 { head = heading(); next }
{
    if (rows == R) {
        printf "</TABLE>\r\n\r\n<P>\r\n\r\n<P><A HREF=\"%s\">Next Page</A>\r\n", name(page + 1) > file
        close(file); rows = 0
    }
    if (rows == 0) { file = name(++page); printf "%s", head > file }
    row = "\r\n<TR>\r\n"
    for (i = 1; i <= NF; i++) row = row cell(\$i, "D")
    printf "%s</TR>\r\n", row > file
    rows++
}
END { if (NR > 1) printf "</TABLE>\r\n" > file }
AWK

# Groups of equal first fields (case folded) with a spanning cell; a table
# ends before a group that would pass 1000 rows.
GL_MAWK_JOIN="$GL_OUT/join.awk"
cat > "$GL_MAWK_JOIN" <<AWK
$GL_AWK_LIB
function flush(   k) {
    if (n == 0) return
    if (!started) { started = 1; printf "%s", head }
    else if (rows + n > R) { printf "</TABLE>\r\n\r\n<P>\r\n%s", head; rows = 0 }
    printf "\r\n<TR>\r\n%s%s</TR>\r\n", (n > 1 ? "<TD ROWSPAN=" n ">" : "<TD>") (first == "" ? "&nbsp;" : esc(first)) "</TD>\r\n", g[1]
    for (k = 2; k <= n; k++) printf "%s", g[k]
    rows += n; n = 0
}
BEGIN { FS = "\t"; R = 1000 }
NR == 1 { head = heading(); next }
{
    key = toupper(\$1)
    if (n > 0 && key != last) flush()
    if (++n == 1) { first = \$1; row = "" } else row = "\r\n<TR>\r\n"
    for (i = 2; i <= NF; i++) row = row cell(\$i, "D")
    g[n] = (n == 1 ? row : row "</TR>\r\n")
    last = key
}
END { flush(); if (NR > 1) printf "</TABLE>\r\n" }
AWK

GL=$(exe gridleaf)
row_same "gridleaf /F /R1000 ($GL_LINES lines)" "$GL /F /R1000 < $GL_DATA" \
    mawk "mawk -f $GL_MAWK_STDOUT $GL_DATA"
row "gridleaf /F /R10000 /O (100 page files)" "cd $GL_OUT/ours && $GL /F /R10000 /Op < $GL_DATA" \
    mawk "cd $GL_OUT/mawk && mawk -v base=p -f $GL_MAWK_FILES $GL_DATA"
same_files "gridleaf /F /R10000 /O (page files)" "$GL_OUT/ours" "$GL_OUT/mawk"
row_same "gridleaf /F /J1 /R1000 (sorted, joined)" "$GL /F /J1 /R1000 < $GL_SORTED" \
    mawk "mawk -f $GL_MAWK_JOIN $GL_SORTED"
row_cat "gridleaf /F /R1000 beside cat" "$GL /F /R1000 < $GL_DATA" "$GL_DATA"
# The streaming rows' table ($LINES records of 10 fields), on every processor and
# on one: what the threads buy.
gen_table "$DATA/table10.txt" "$LINES" 10
row_stream "gridleaf /R1000" "$GL /R1000 < $DATA/table10.txt" "$DATA/table10.txt"

# One join group of about 100 MB: held whole until it ends, at about its own size.
GL_GROUP_MB=${GRIDLEAF_GROUP_MB:-100}
GL_GROUP="$DATA/gridleaf_group${GL_GROUP_MB}M.txt"
if [ ! -s "$GL_GROUP" ]; then
    mawk -v bytes=$((GL_GROUP_MB * 1000000)) 'BEGIN {
        while (n < bytes) { line = "g\t" i++ "\tbeta Gamma"; print line; n += length(line) + 1 }
    }' >"$GL_GROUP.tmp" && mv "$GL_GROUP.tmp" "$GL_GROUP"
fi
row_alone "gridleaf /J1, one $GL_GROUP_MB MB group (peak memory)" "$GL /J1 < $GL_GROUP"
