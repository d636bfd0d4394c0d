#!/usr/bin/env bash
# Builds everything, tests included, and runs every test. Arguments go to
# scripts/build.sh (BUILD_DIR picks the build folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" "$@"
build=${BUILD_DIR:-$root/build}
echo "==> Running the tests (ctest)"
summary="$build/Testing/ctest-summary.log"
rm -f "$summary"
status=0
# KESTO_CTEST_EXCLUDE: a regular expression of tests left out (CI's thread-sanitizer stage).
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -O "$summary" ${KESTO_CTEST_EXCLUDE:+-E "$KESTO_CTEST_EXCLUDE"} </dev/null || status=$?
# ctest names a skipped test but not the reason: show what the test said.
sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$summary" 2>/dev/null | while read -r name; do
    awk -v name="$name" '
        /^[0-9]+\/[0-9]+ Test: / { found = ($NF == name); next }
        found && /^Output:/ { getline; inside = 1; next }
        inside && /^<end of output>/ { exit }
        inside { print "    " name ": " $0 }' "$build/Testing/Temporary/LastTest.log"
done || true
exit $status
