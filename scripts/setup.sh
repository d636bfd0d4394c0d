#!/usr/bin/env bash
# Installs what is missing (Debian, apt-get, without the packages they only
# recommend): cmake, g++ and make for the programs; GoogleTest for the tests, with
# groff and man (groff-base, man-db) for the manual-page tests and dpkg-dev
# (dpkg-shlibdeps) for the package's dependencies; Chromium and python3 for the browser check, GNU
# parallel and the OpenSSH server for the run over several machines, lintian for
# the package check.
#   setup.sh              programs and tests
#   setup.sh --no-tests   programs only
#   setup.sh --browser    also what tests/browser_test.sh needs
#   setup.sh --parallel   also what tests/parallel_test.sh needs
#   setup.sh --cross      also what scripts/cross.sh needs: the arm64 and s390x
#                         cross compilers, qemu-user and GoogleTest's sources
#   setup.sh --package    also lintian, which tests/package_test.sh runs on the .deb
#   setup.sh --format     also clang-format, which scripts/format.sh runs
set -euo pipefail
tests=1
browser=0
parallel=0
cross=0
package=0
format=0
for arg in "$@"; do
    case "$arg" in
        --no-tests) tests=0 ;;
        --browser) browser=1 ;;
        --parallel) parallel=1 ;;
        --cross) cross=1 ;;
        --package) package=1 ;;
        --format) format=1 ;;
        *) echo "setup.sh: unknown argument $arg" >&2; exit 2 ;;
    esac
done
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
if [ $tests -eq 1 ]; then
    [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
    command -v groff >/dev/null || need+=(groff-base)
    command -v man >/dev/null || need+=(man-db)
    command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
fi
if [ $browser -eq 1 ]; then
    command -v chromium >/dev/null || need+=(chromium)
    command -v python3 >/dev/null || need+=(python3)
fi
if [ $parallel -eq 1 ]; then
    command -v parallel >/dev/null || need+=(parallel)
    [ -x /usr/sbin/sshd ] || need+=(openssh-server)
    command -v ssh >/dev/null || need+=(openssh-client)
fi
if [ $cross -eq 1 ]; then
    command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
    command -v s390x-linux-gnu-g++ >/dev/null || need+=(g++-s390x-linux-gnu)
    # qemu-user-static runs a program of either processor without a loader of its own.
    command -v qemu-aarch64-static >/dev/null || command -v qemu-aarch64 >/dev/null || need+=(qemu-user-static)
    # GoogleTest is built for each target from these sources by scripts/cross.sh.
    [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
    command -v cpack >/dev/null || need+=(cmake)
    command -v dpkg-deb >/dev/null || need+=(dpkg)
fi
if [ $package -eq 1 ]; then
    command -v lintian >/dev/null || need+=(lintian)
fi
[ $format -eq 0 ] || command -v clang-format >/dev/null || need+=(clang-format)
# As root apt-get runs as it is; otherwise through sudo, when there is one.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
        sudo=(sudo)
    elif [ ${#need[@]} -gt 0 ] || { [ $parallel -eq 1 ] && [ ! -d /run/sshd ]; }; then
        echo "setup.sh: needs root for ${need[*]:-the folder /run/sshd}: run it as root, or install sudo" >&2
        exit 1
    fi
fi
if [ ${#need[@]} -eq 0 ]; then
    echo "    all needed tools are installed"
else
    echo "    installing with apt-get: ${need[*]}"
    ${sudo[@]+"${sudo[@]}"} apt-get update -qq </dev/null
    ${sudo[@]+"${sudo[@]}"} env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${need[@]}" </dev/null
fi
# sshd's privilege separation folder, which its service makes when it starts; on a
# machine where it never started (a container), as the service would.
if [ $parallel -eq 1 ] && [ ! -d /run/sshd ]; then
    echo "    making sshd's folder /run/sshd"
    ${sudo[@]+"${sudo[@]}"} install -d -m 0755 /run/sshd
fi
