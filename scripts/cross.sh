#!/usr/bin/env bash
# Cross-builds the suite with Debian's cross compilers for arm64 (aarch64) and for
# s390x (big-endian), runs its tests under qemu-user and builds each processor's
# .deb with cpack. Prints "N passed, N failed" for each processor.
#   scripts/cross.sh [aarch64|s390x|all]      (default all)
# Needs what `scripts/setup.sh --cross` installs. CROSS_DIR picks the build
# folder (default build-cross/); arguments after the processor go to cmake.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${CROSS_DIR:-$root/build-cross}
which=${1:-all}
shift || true
case "$which" in
    all) targets=(aarch64 s390x) ;;
    aarch64 | s390x) targets=("$which") ;;
    *) echo "cross.sh: unknown processor $which (aarch64, s390x or all)" >&2; exit 2 ;;
esac
jobs=$(nproc)

# Tests left out under qemu, and why.
excluded=(browser_pages parallel_parts gridleaf_signals program_parts parts_table one_home)
# Cases that cap the address space (ulimit -v): the cap binds qemu too, which
# cannot even allocate its 128 MB code buffer under it.
. "$root/scripts/qemu_cases.sh"
why_excluded() {
    echo "    left out: browser_pages (Chromium of this machine renders the demo pages; the programs"
    echo "      that make them run in readme_examples and gridleaf_tests here)"
    echo "    left out: parallel_parts (an sshd and GNU parallel over ssh: this machine's services,"
    echo "      not the processor; each program's own tests cover its records)"
    echo "    left out: program_parts, parts_table, one_home (they read the sources, whatever the processor)"
    echo "    left out: gridleaf_signals (signals and file-size limits would reach qemu-user, which stands"
    echo "      between them and the program; the test runs on this machine's processor in the other stages)"
    echo "    left out: the cases under an address space limit (ulimit -v), which binds qemu's own"
    echo "      memory too (it cannot allocate its 128 MB code buffer): ${capped[*]}"
    echo "    left out: the cases that send every signal that ends a program, some of which qemu-user"
    echo "      keeps for itself: ${signalled[*]}"
}

echo "==> Checking the cross tools (scripts/setup.sh --cross)"
bash "$root/scripts/setup.sh" --cross || exit 1

status=0
summary=()
for target in "${targets[@]}"; do
    echo "==> $target"
    toolchain="$root/cmake/toolchain-$target.cmake"
    gtest="$dir/$target/gtest"
    build="$dir/$target/build"
    if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
        echo "==> GoogleTest for $target, from /usr/src/googletest"
        { cmake -S /usr/src/googletest -B "$dir/$target/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null &&
            cmake --build "$dir/$target/gtest-build" -j"$jobs" >/dev/null &&
            cmake --install "$dir/$target/gtest-build" >/dev/null; } || {
            echo "==> GoogleTest for $target failed to build"
            status=1
            summary+=("$target: GoogleTest failed to build")
            continue
        }
    fi
    echo "==> Configuring and building $build"
    rm -rf "$build/emulated"
    if ! { cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DKESTO_WERROR=ON -DGTest_DIR="$gtest/lib/cmake/GTest" "$@" >/dev/null &&
        cmake --build "$build" -j"$jobs"; }; then
        echo "==> $target: build failed"
        status=1
        summary+=("$target: build failed")
        continue
    fi
    echo "==> $target: the tests under $(grep -m1 '^KESTO_QEMU:' "$build/CMakeCache.txt" | cut -d= -f2)"
    why_excluded
    log="$build/Testing/cross-summary.log"
    GTEST_FILTER="$qemu_filter" ctest --test-dir "$build" --output-on-failure -j"$jobs" -E "^($(
        IFS='|'
        echo "${excluded[*]}"
    ))\$" -O "$log" </dev/null
    passed=$(grep -cE 'Test +#[0-9]+: .* +Passed' "$log")
    failed=$(grep -cE 'Test +#[0-9]+: .*\*\*\*' "$log")
    skipped=$(grep -cE 'Test +#[0-9]+: .* Skipped' "$log")
    [ "$failed" -eq 0 ] || status=1
    line="$target: $passed passed, $failed failed"
    [ "$skipped" -eq 0 ] || line+=", $skipped skipped"
    line+=" (${#excluded[@]} left out)"
    echo "==> $line"
    echo "==> $target: the package (cpack -G DEB)"
    if (cd "$build" && cpack -G DEB -B "$dir/$target/deb" >"$dir/$target/cpack.log" 2>&1); then
        deb=$(ls "$dir/$target"/deb/*.deb)
        echo "    $deb: Architecture $(dpkg-deb -f "$deb" Architecture), Depends $(dpkg-deb -f "$deb" Depends)"
    else
        cat "$dir/$target/cpack.log"
        status=1
        line+=", package failed"
    fi
    summary+=("$line")
done
echo "==> Cross builds:"
printf '    %s\n' "${summary[@]}"
exit $status
