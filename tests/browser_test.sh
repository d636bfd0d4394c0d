#!/usr/bin/env bash
# Writes the demo pipeline's pages (scripts/demo.sh), opens each in headless
# Chromium and checks the DOM the browser built (tests/browser_check.py). Then
# follows the Next Page links in Chromium from the first page to the last, for
# pages in a subfolder and for a base name holding characters a URL must encode.
#   browser_test.sh BUILD_DIR SOURCE_DIR
# Exits 77 (skipped) without chromium or python3, unless KESTO_REQUIRE_BROWSER=1.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
for tool in chromium python3; do
    if ! command -v $tool >/dev/null; then
        echo "$tool not found: the browser check is skipped (bash scripts/setup.sh --browser installs it; KESTO_REQUIRE_BROWSER=1 makes the check fail instead)"
        [ "${KESTO_REQUIRE_BROWSER:-0}" = 1 ] && exit 1
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pages="$work/pages"
DEMO_NO_BUILD=1 BUILD_DIR="$build" DEMO_OUT="$pages" bash "$src/scripts/demo.sh" >"$work/demo.log" 2>&1 ||
    { cat "$work/demo.log"; echo "FAIL demo.sh"; exit 1; }
(cd "$src" && "$build/patchrow/patchrow" /F examples/books.txt Author Title Year Format |
    "$build/rankfile/rankfile" /F /T Author Title | tr -d '\r') >"$work/records.tsv"

# Chromium's DOM of the page at url into file.
dump() {
    local url=$1 file=$2
    n=$((n + 1))
    # Root needs --no-sandbox; a fresh profile and no network keep the run alone.
    chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$work/profile-$n" --dump-dom "$url" >"$file" 2>"$work/chromium.log" ||
        { tail -n 20 "$work/chromium.log"; echo "FAIL chromium on $url"; exit 1; }
}

# Runs GRIDLEAF /R1 /O<base> in folder on three records, opens the first page
# and follows each page's Next Page link as Chromium resolves it: the pages 1,
# 2 and 3 are reached in turn, and the last has no link.
follow_links() {
    local folder=$1 base=$2 url page=0 answer
    mkdir -p "$folder/$(dirname "$base")"
    # The template's script records each link as the browser resolved it.
    printf '<HTML><HEAD><TITLE>%%PAGE%%</TITLE></HEAD><BODY>\n%%TABLE%%\n%s\n</BODY></HTML>\n' \
        '<SCRIPT>for (const a of document.links) a.setAttribute("data-href", a.href);</SCRIPT>' >"$work/links.htm"
    printf 'a\nb\nc\n' | (cd "$folder" && "$build/gridleaf/gridleaf" /R1 "/O$base" "/T$work/links.htm") ||
        { echo "FAIL gridleaf /O$base"; exit 1; }
    url=$(python3 -c 'import os, sys, urllib.parse; print("file://" + urllib.parse.quote(os.fsencode(sys.argv[1])))' \
        "$folder/$base.htm")
    while [ -n "$url" ]; do
        page=$((page + 1))
        dump "$url" "$work/link.dom"
        mapfile -t answer < <(python3 "$src/tests/browser_check.py" --next "$work/link.dom")
        [ "${answer[0]:-}" = $page ] ||
            { echo "FAIL /O$base: link $((page - 1)) leads to $url, a page titled '${answer[0]:-}'"; exit 1; }
        url=${answer[1]:-}
        [ $page -lt 3 ] || [ -z "$url" ] || { echo "FAIL /O$base: the last page links to $url"; exit 1; }
    done
    [ $page -eq 3 ] || { echo "FAIL /O$base: $page pages reached by the links, not 3"; exit 1; }
    echo "/O$base: 3 pages linked"
}

n=0
follow_links "$work/links" sub/pg
follow_links "$work/links" $'odd %#?&"<>\'+;=:\\ \xe9\xff name'

doms=()
page=books.htm
number=1
while [ -f "$pages/$page" ]; do
    dump "file://$pages/$page" "$work/$page.dom"
    doms+=("$work/$page.dom")
    number=$((number + 1))
    page="books$number.htm"
done
extra=$(ls "$pages" | grep -vxF -f <(for d in "${doms[@]}"; do basename "$d" .dom; done))
[ -z "$extra" ] || { echo "FAIL pages outside the numbered series: $extra"; exit 1; }
python3 "$src/tests/browser_check.py" "$pages" "$work/records.tsv" "${doms[@]}"
