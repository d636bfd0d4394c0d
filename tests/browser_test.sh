#!/usr/bin/env bash
# Writes the demo pipeline's pages (scripts/demo.sh), opens each in headless
# Chromium and checks the DOM the browser built (tests/browser_check.py).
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

doms=()
page=books.htm
n=1
while [ -f "$pages/$page" ]; do
    # Root needs --no-sandbox; a fresh profile and no network keep the run alone.
    chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$work/profile-$n" --dump-dom "file://$pages/$page" \
        >"$work/$page.dom" 2>"$work/chromium.log" ||
        { tail -n 20 "$work/chromium.log"; echo "FAIL chromium on $page"; exit 1; }
    doms+=("$work/$page.dom")
    n=$((n + 1))
    page="books$n.htm"
done
extra=$(ls "$pages" | grep -vxF -f <(for d in "${doms[@]}"; do basename "$d" .dom; done))
[ -z "$extra" ] || { echo "FAIL pages outside the numbered series: $extra"; exit 1; }
python3 "$src/tests/browser_check.py" "$pages" "$work/records.tsv" "${doms[@]}"
