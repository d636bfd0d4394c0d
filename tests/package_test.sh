#!/usr/bin/env bash
# Installs the build with `cmake --install` into a scratch prefix and builds the
# Debian package with CPack; checks what each holds, then runs a program, reads
# a manual page and loads the completion from the unpacked package.
#   package_test.sh BUILD_DIR SUITE_VERSION PROGRAM...
# For a cross build, KESTO_DEB_ARCH
# names the package's processor (Debian's name, e.g. arm64) and KESTO_EMULATOR
# the command that runs its programs here (e.g. qemu-aarch64-static -L ...).
# Exits 77 (skipped) where dpkg-deb is missing; where lintian is missing, after its
# other checks, saying that only lintian's was skipped, unless
# KESTO_REQUIRE_LINTIAN=1 (then it fails).
set -uo pipefail
build=$(cd "$1" && pwd)
version=$2
shift 2
programs="$*"
command -v dpkg-deb >/dev/null || { echo "dpkg-deb not found: skipped"; exit 77; }
arch=${KESTO_DEB_ARCH:-$(dpkg --print-architecture)}
read -r -a emulator <<<"${KESTO_EMULATOR:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
total=0
check() { # check NAME COMMAND...: runs the command, counts its outcome
    local name=$1
    shift
    total=$((total + 1))
    if ! "$@"; then
        echo "FAIL $name"
        failed=$((failed + 1))
    fi
}

# The files a user gets, relative to the prefix.
expected_files() {
    local p
    for p in $programs; do
        echo "bin/$p"
        echo "share/man/man1/$p.1.gz"
        echo "share/bash-completion/completions/$p"
    done
    echo share/man/man7/kestoline.7.gz
    echo share/doc/kestoline-tools/copyright
    echo share/doc/kestoline-tools/changelog.Debian.gz
    echo share/lintian/overrides/kestoline-tools
}

# Runs every installed program, reads its page and completes with its
# completion; coldeal also on a record.
check_tree() { # check_tree PREFIX
    local prefix=$1 out p bad=0
    out=$(printf 'a\tb\n' | "${emulator[@]}" "$prefix/bin/coldeal" 2 1 | od -An -c | tr -s ' ')
    [ "$out" = " b \t a \r \n" ] || { echo "installed coldeal wrote: $out"; bad=1; }
    for p in $programs; do
        out=$("${emulator[@]}" "$prefix/bin/$p" --version 2>&1)
        [ -n "$out" ] && [ "$out" = "$("${emulator[@]}" "$build/$p/$p" --version 2>&1)" ] ||
            { echo "installed $p --version wrote: $out"; bad=1; }
        out=$(MANWIDTH=80 man -l "$prefix/share/man/man1/$p.1.gz" 2>&1 | grep -c 'SEE ALSO')
        [ "$out" = 1 ] || { echo "installed $p page does not render"; bad=1; }
        out=$(bash -c "source '$prefix/share/bash-completion/completions/$p'; complete -p $p" 2>&1)
        [ "$out" = "complete -F _kestoline $p" ] || { echo "completion of $p: $out"; bad=1; }
    done
    out=$(MANWIDTH=80 man -l "$prefix/share/man/man7/kestoline.7.gz" 2>&1 | grep -c "Kestoline Tools $version")
    [ "$out" -ge 1 ] || { echo "installed kestoline.7 lacks version $version"; bad=1; }
    return $bad
}

# cmake --install
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL cmake --install"; exit 1; }
check "cmake --install files" diff <(expected_files | sort) <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
check "cmake --install tree works" check_tree "$prefix"

# cpack -G DEB
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; echo "FAIL cpack"; exit 1; }
deb=$(ls "$work"/deb/*.deb)
echo "built $(basename "$deb")"
check "package file name" [ "$(basename "$deb")" = "kestoline-tools_${version}-1_$arch.deb" ]
field() { dpkg-deb -f "$deb" "$1"; }
check "package architecture $arch" [ "$(field Architecture)" = "$arch" ]
check "package name" [ "$(field Package)" = kestoline-tools ]
check "package version" [ "$(field Version)" = "$version-1" ]
check "package maintainer" grep -q '^.* <.*@.*>$' <<<"$(field Maintainer)"
check "package description" grep -q 'tab-delimited' <<<"$(field Description)"
check "package depends on libc6 alone" grep -qx 'libc6 (>= [0-9.]*)' <<<"$(field Depends)"
check "package suggests bash-completion" [ "$(field Suggests)" = bash-completion ]
dpkg-deb -c "$deb" >"$work/list"
check "package files" diff <(expected_files | sed 's|^|usr/|' | sort) \
    <(awk '$1 !~ /^d/ {print $NF}' "$work/list" | sed 's|^\./||' | sort)
dpkg-deb -x "$deb" "$work/root"
check "unpacked package works" check_tree "$work/root/usr"
# Hardened as lintian wants it: bound at start, read-only relocations, no
# .comment section; and built with _FORTIFY_SOURCE, where only a call whose
# buffer size the compiler knows becomes a checked one (__*_chk): the programs
# together make at least one.
hardened() { # hardened PROGRAM_FILE
    local file=$1
    readelf -d "$file" | grep -q 'BIND_NOW' || { echo "$file: not linked with -z now"; return 1; }
    readelf -l "$file" | grep -q 'GNU_RELRO' || { echo "$file: no RELRO segment"; return 1; }
    ! readelf -S "$file" | grep -q '\.comment' || { echo "$file: has a .comment section"; return 1; }
}
if command -v readelf >/dev/null; then
    for p in $programs; do
        check "$p hardened" hardened "$work/root/usr/bin/$p"
    done
    check "checked C library calls" bash -c "cd '$work/root/usr/bin' && readelf -W --dyn-syms $programs | grep -q '__[a-z]*_chk'"
    # and with the stack protector, whose canary check fails through the C library
    check "stack protector" bash -c "cd '$work/root/usr/bin' && readelf -W --dyn-syms $programs | grep -q '__stack_chk_fail'"
fi
lintian_missing=0
if command -v lintian >/dev/null; then
    # Not a tag, even of the informational and pedantic ones, but those the
    # package overrides with its reasons.
    lintian --pedantic -I "$deb" >"$work/lintian" 2>&1
    check "lintian --pedantic -I is silent" bash -c "! grep -E '^[A-Z]: ' '$work/lintian' || { cat '$work/lintian'; false; }"
elif [ "${KESTO_REQUIRE_LINTIAN:-0}" = 1 ]; then
    check "lintian is installed (KESTO_REQUIRE_LINTIAN=1)" false
else
    lintian_missing=1
fi
if [ $lintian_missing -eq 1 ]; then
    echo "$((total - failed)) passed, $failed failed, 1 not run: lintian --pedantic -I on the package"
    [ $failed -eq 0 ] || exit 1
    # ctest reports the test as skipped: all but the lintian check ran and passed.
    echo "only the lintian check was skipped: lintian not found (bash scripts/setup.sh --package installs it);" \
        "the other $total checks of the installed tree and the package passed"
    exit 77
fi
echo "$((total - failed)) passed, $failed failed"
[ $failed -eq 0 ]
