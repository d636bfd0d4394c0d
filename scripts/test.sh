#!/usr/bin/env bash
# Builds everything, tests included, and runs every test. Arguments go to
# scripts/build.sh (BUILD_DIR picks the build folder), but for program names:
#   scripts/test.sh coldeal [rowhound ...] [cmake arguments]
# builds only what those programs' tests need and runs their own tests, their fuzz
# corpora, their rows of the conventions table, and the checks of every program's
# parts, pages and completion.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
programs=()
args=()
for arg in "$@"; do
    if [[ $arg =~ ^[a-z][a-z0-9_]*$ ]] && grep -qx "$arg" "$root/programs.txt"; then
        programs+=("$arg")
    else
        args+=("$arg")
    fi
done
ctest_args=()
if [ ${#programs[@]} -gt 0 ]; then
    # conventions_tests links every program (and man_pages runs them all).
    targets=(--target conventions_tests --target man_pages)
    names="program_parts|man_pages|bash_completion"
    filter="ProgramList.*"
    for p in "${programs[@]}"; do
        targets+=(--target "$p")
        [ ! -f "$root/$p/${p}_test.cpp" ] || targets+=(--target "${p}_tests")
        [ ! -f "$root/$p/${p}_fuzz.cpp" ] || targets+=(--target "${p}_fuzz")
        names+="|${p}_tests|${p}_fuzz_corpus|${p}_[a-z_]*"
        filter+=":*/${p^^}:*/${p^^}_*"
    done
    ctest_args=(-R "^($names)\$")
    args=(${args[@]+"${args[@]}"} "${targets[@]}")
fi
bash "$root/scripts/build.sh" ${args[@]+"${args[@]}"}
echo "==> Running the tests (ctest)"
summary="$build/Testing/ctest-summary.log"
rm -f "$summary"
status=0
# KESTO_CTEST_EXCLUDE: a regular expression of tests left out (CI's thread-sanitizer stage).
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -O "$summary" ${ctest_args[@]+"${ctest_args[@]}"} \
    ${KESTO_CTEST_EXCLUDE:+-E "$KESTO_CTEST_EXCLUDE"} </dev/null || status=$?
# ctest names a skipped test but not the reason: show what the test said.
sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$summary" 2>/dev/null | while read -r name; do
    awk -v name="$name" '
        /^[0-9]+\/[0-9]+ Test: / { found = ($NF == name); next }
        found && /^Output:/ { getline; inside = 1; next }
        inside && /^<end of output>/ { exit }
        inside { print "    " name ": " $0 }' "$build/Testing/Temporary/LastTest.log"
done || true
if [ ${#programs[@]} -gt 0 ]; then
    echo "==> Their rows of the conventions table (conventions_tests --gtest_filter=$filter)"
    (cd "$build/tests" && ./conventions_tests --gtest_brief=1 --gtest_filter="$filter") </dev/null || status=1
fi
exit $status
