#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (warnings are errors): <program>/<program>_fuzz.cpp
# for every program of programs.txt and fuzz/*_fuzz.cpp for the library, and runs
# each for FUZZ_SECONDS (default 20) from its corpus in fuzz/corpus/<name>. Each
# target runs every input twice, the second time on the threaded paths (see
# fuzz/driver.h). Any crash, hang, difference or sanitizer report fails. The
# targets run side by side, one on each processor.
#   FUZZ_TARGETS: the targets to run (default all); FUZZ_JOBS: build jobs (default nproc).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    ${sudo[@]+"${sudo[@]}"} apt-get update -qq </dev/null
    ${sudo[@]+"${sudo[@]}"} env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        clang libclang-rt-14-dev </dev/null
fi
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTO_TESTS=OFF -DKESTO_FUZZ=ON \
    -DKESTO_WERROR=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
    >/dev/null
library_targets=$(cd "$root/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s/\.cpp$//')
targets=${FUZZ_TARGETS:-$(grep '^[a-z]' "$root/programs.txt" | sed 's/$/_fuzz/') $library_targets}
# Everything the targets write (their files, RANKFILE's temporary files) stays in this run's folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake --build "$build" -j"${FUZZ_JOBS:-$(nproc)}" --target $targets >"$work/build.log" 2>&1; then
    echo "building the fuzz targets FAILED:" >&2
    grep -E -A5 'error|warning' "$work/build.log" | head -n 80 >&2
    exit 1
fi
mkdir -p "$root/fuzz/artifacts"
export TMPDIR="$work"
fuzz_one() { # fuzz_one TARGET: runs one target; its report goes to $work/<name>.report
    local t=$1 name=${1%_fuzz} corpus cov runs
    corpus="$root/fuzz/corpus/$name"
    [ -d "$corpus" ] || corpus=""
    mkdir -p "$work/$name"
    if ! (cd "$work/$name" && "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=30000 -print_final_stats=1 -artifact_prefix="$root/fuzz/artifacts/$name-" "$work/$name" $corpus \
        >"$work/$name.log" 2>&1); then
        { echo "fuzzing $name FAILED:"; tail -n 40 "$work/$name.log"; } >"$work/$name.failed"
        return
    fi
    # libFuzzer's last coverage line and its count of runs
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$work/$name.log" | tail -n 1)
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$work/$name.log" | grep -Eo '[0-9]+$')
    echo "fuzzed $name for ${seconds}s: ${runs:-?} runs, ${cov:-no coverage line}" >"$work/$name.report"
}
# One target on each processor at a time.
running=0
for t in $targets; do
    if [ $running -ge "$(nproc)" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$t" &
    running=$((running + 1))
done
wait
status=0
for t in $targets; do
    name=${t%_fuzz}
    if [ -f "$work/$name.failed" ]; then
        cat "$work/$name.failed" >&2
        status=1
    elif [ -f "$work/$name.report" ]; then
        cat "$work/$name.report"
    else
        echo "fuzzing $name: no report" >&2
        status=1
    fi
done
exit $status
