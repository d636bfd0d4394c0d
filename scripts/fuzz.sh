#!/usr/bin/env bash
# Builds the libFuzzer targets (<program>/<program>_fuzz.cpp for every program of
# programs.txt) with clang and runs each for FUZZ_SECONDS (default 20), from its
# corpus in fuzz/corpus/<program> where there is one. Any crash, hang or sanitizer report fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq </dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang libclang-rt-14-dev </dev/null
fi
build="$root/build-fuzz"
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTO_TESTS=OFF -DKESTO_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" >/dev/null
targets=${FUZZ_TARGETS:-$(grep '^[a-z]' "$root/programs.txt" | sed 's/$/_fuzz/')}
cmake --build "$build" -j"$(nproc)" --target $targets >/dev/null
mkdir -p "$root/fuzz/artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work" /tmp/kesto_fuzz_*' EXIT
status=0
for t in $targets; do
    target="$build/fuzz/$t"
    name=${t%_fuzz}
    corpus="$root/fuzz/corpus/$name"
    [ -d "$corpus" ] || corpus=""
    mkdir -p "$work/$name"
    echo "fuzzing $name for ${seconds}s"
    if ! (cd "$work/$name" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=30000 -artifact_prefix="$root/fuzz/artifacts/$name-" "$work/$name" $corpus \
        >"$work/$name.log" 2>&1); then
        echo "fuzzing $name FAILED:" >&2
        tail -n 40 "$work/$name.log" >&2
        status=1
    fi
done
exit $status
