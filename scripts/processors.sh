#!/usr/bin/env bash
# Runs the x86-64 tests that reach the processor's own choice of search form
# under qemu-x86_64 as processors without AVX-512, so that each picks its forms
# itself (no form forced): Haswell (AVX2, BMI2) and Nehalem (SSE4.2, no AVX).
# The executables the tests start run under the same model (KESTO_TEST_EMULATOR).
# Builds first as scripts/build.sh does (BUILD_DIR picks the folder, arguments go
# to cmake); KESTO_CPU_MODELS names other models. Prints what it leaves out and
# why, and "N passed, N failed" for each model.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# Haswell without the features qemu's emulation lacks, which only the system uses
# (it would warn of each on standard error, where the tests compare every byte).
read -r -a models <<<"${KESTO_CPU_MODELS:-Haswell,-pcid,-x2apic,-tsc-deadline,-hle,-rtm,-invpcid Nehalem}"
if [ "$(uname -m)" != x86_64 ]; then
    echo "processors.sh: runs on x86-64 only" >&2
    exit 2
fi
qemu=$(command -v qemu-x86_64-static || command -v qemu-x86_64) || {
    echo "processors.sh: no qemu-x86_64 (scripts/setup.sh --cross installs qemu-user-static)" >&2
    exit 1
}
bash "$root/scripts/build.sh" "$@" || exit 1

# The tests run: the searches and their choice, every program's own tests (in
# process and through its executable), the conventions of every program, the
# pipeline, and the fuzz corpora (one thread against several).
mapfile -t programs < <(grep '^[a-z]' "$root/programs.txt")
runs=("$build/kestoline/kestoline_tests")
for p in "${programs[@]}"; do runs+=("$build/$p/${p}_tests"); done
runs+=("$build/tests/conventions_tests" "$build/tests/pipeline_tests")
for corpus in "$root"/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    runs+=("$build/fuzz/${name}_fuzz $corpus")
done
# Cases that start the program under an address space limit (ulimit -v) through
# a shell: the limit binds qemu's own memory, and the shell's exec runs the
# program on this machine's processor anyway.
. "$root/scripts/qemu_cases.sh"
echo "==> Left out under qemu, and why (the tests stage runs them on this machine's processor):"
echo "    testing_tests: the test helpers, which take no search form"
echo "    gridleaf_signals: signals and file-size limits would reach qemu, which stands between them and"
echo "      the program"
echo "    readme_examples, man_examples, package, parallel_parts, browser_pages: they start the programs"
echo "      through the shell's PATH, on this machine's processor; the same programs' own tests run here"
echo "    man_pages, one_home, bash_completion, program_parts: they read the sources and pages, whatever"
echo "      the processor"
echo "    the cases under an address space limit: ${capped[*]}"
echo "    the cases that send every signal that ends a program, some of which qemu-user keeps for"
echo "      itself: ${signalled[*]}"

# run_model MODEL: every run under qemu as MODEL, reported as it goes; the last
# line is the model's summary. Status 1 when any failed.
run_model() {
    local model=$1 passed=0 failed=0 started=$SECONDS begun run name log
    local -a command
    echo "==> qemu-x86_64 -cpu $model"
    for run in "${runs[@]}"; do
        begun=$SECONDS
        read -r -a command <<<"$run"
        name=$(basename "${command[0]}")
        log="$build/Testing/processors-$model-$name.log"
        if (cd "$build" && TMPDIR="$build/Testing" KESTO_TEST_EMULATOR="$qemu -cpu $model" \
            GTEST_BRIEF=1 GTEST_FILTER="$qemu_filter" \
            "$qemu" -cpu "$model" "${command[@]}" </dev/null >"$log" 2>&1); then
            passed=$((passed + 1))
            echo "    passed: $name ($((SECONDS - begun)) s)"
            # The forms this model's own choice took, as the search tests saw it.
            grep -h '^\[   INFO   \] chosen' "$log" | sed 's/^\[   INFO   \] /      /' || true
        else
            failed=$((failed + 1))
            echo "    FAILED: $name (its output follows)"
            sed 's/^/      /' "$log"
        fi
    done
    echo "    ($((SECONDS - started)) s)"
    echo "$model: $passed passed, $failed failed"
    [ $failed -eq 0 ]
}

# The models run side by side (most runs keep one processor busy); their reports
# follow in turn.
mkdir -p "$build/Testing"
pids=()
for model in "${models[@]}"; do
    run_model "$model" >"$build/Testing/processors-$model.report" 2>&1 &
    pids+=($!)
done
status=0
summary=()
for k in "${!models[@]}"; do
    wait "${pids[k]}" || status=1
    report="$build/Testing/processors-${models[k]}.report"
    head -n -1 "$report"
    summary+=("$(tail -n 1 "$report")")
done
echo "==> Under qemu-x86_64:"
printf '    %s\n' "${summary[@]}"
exit $status
