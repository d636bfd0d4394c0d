#!/usr/bin/env bash
# Configures and builds into build/ (release): the programs of programs.txt and, unless
# --no-tests is given, the tests. BUILD_DIR picks another folder; --target NAME
# (any number of times) builds only those targets; further arguments go to
# cmake: scripts/build.sh -DKESTO_SANITIZE=ON
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
tests=ON
args=()
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --no-tests) tests=OFF ;;
        --target)
            [ $# -ge 2 ] || { echo "build.sh: --target needs a target" >&2; exit 2; }
            targets+=(--target "$2")
            shift
            ;;
        *) args+=("$1") ;;
    esac
    shift
done
setup_args=()
[ $tests = ON ] || setup_args+=(--no-tests)
echo "==> Checking the build tools (scripts/setup.sh${setup_args[*]:+ ${setup_args[*]}})"
bash "$root/scripts/setup.sh" ${setup_args[@]+"${setup_args[@]}"}
echo "==> Configuring $build (tests $tests)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTO_TESTS=$tests ${args[@]+"${args[@]}"} >/dev/null
jobs=$(nproc)
echo "==> Building with $jobs jobs"
cmake --build "$build" -j"$jobs" ${targets[@]+"${targets[@]}"}
echo "==> Built: the programs are in $build/<program>/<program>"
