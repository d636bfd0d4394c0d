#!/usr/bin/env bash
# Configures and builds into build/ (release): the programs of programs.txt and, unless
# --no-tests is given, the tests. BUILD_DIR picks another folder; further
# arguments go to cmake: scripts/build.sh -DKESTO_SANITIZE=ON
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
tests=ON
args=()
for arg in "$@"; do
    case "$arg" in
        --no-tests) tests=OFF ;;
        *) args+=("$arg") ;;
    esac
done
setup_args=()
[ $tests = ON ] || setup_args+=(--no-tests)
echo "==> Checking the build tools (scripts/setup.sh${setup_args[*]:+ ${setup_args[*]}})"
bash "$root/scripts/setup.sh" ${setup_args[@]+"${setup_args[@]}"}
echo "==> Configuring $build (tests $tests)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTO_TESTS=$tests ${args[@]+"${args[@]}"} >/dev/null
jobs=$(nproc)
echo "==> Building with $jobs jobs"
cmake --build "$build" -j"$jobs"
echo "==> Built: the programs are in $build/<program>/<program>"
