#!/usr/bin/env bash
# Cuts a release in one command:
#   scripts/release.sh VERSION [--fuzz-seconds N] [--skip-ci] [--skip-cross] [--note TEXT] [--out DIR]
# On a clean tree it sets the suite's version (project() in CMakeLists.txt), adds the
# changelog entry (doc/changelog.Debian.in) and commits both as "Release VERSION".
# Then, in a clean clone of that commit under the output folder (default
# release/VERSION/):
#   - runs CI (.ci/run; --skip-ci leaves it out);
#   - runs a fuzz campaign (scripts/fuzz.sh): every target for N seconds, as many
#     side by side as there are processors (default: 4 hours in all, shared between
#     the targets), and reports the executions of each;
#   - builds the packages for amd64, arm64 and s390x (the last two with the cross
#     compilers of `scripts/setup.sh --cross`; --skip-cross leaves them out) and the
#     source archive, each twice in separate folders with SOURCE_DATE_EPOCH set to the
#     commit's time, and checks that the two builds are byte-identical;
#   - writes SHA256SUMS beside the packages and the archive.
# A short run: scripts/release.sh 1.0.1 --fuzz-seconds 5 --skip-ci
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
    echo "usage: release.sh VERSION [--fuzz-seconds N] [--skip-ci] [--skip-cross] [--note TEXT] [--out DIR]" >&2
    exit 2
}
version=${1:-}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || usage
shift
fuzz_seconds=""
ci=1
cross=1
note=""
out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --fuzz-seconds) [[ ${2:-} =~ ^[0-9]+$ ]] || usage; fuzz_seconds=$2; shift ;;
        --skip-ci) ci=0 ;;
        --skip-cross) cross=0 ;;
        --note) [ $# -ge 2 ] || usage; note=$2; shift ;;
        --out) [ $# -ge 2 ] || usage; out=$2; shift ;;
        *) usage ;;
    esac
    shift
done
out=$(mkdir -p "${out:-$root/release/$version}" && cd "${out:-$root/release/$version}" && pwd)
cd "$root"
step() { echo "==> $*"; }

# The release commit: the version and the changelog entry.
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release.sh: the tree has changes; commit or stash them first" >&2
    exit 1
fi
current=$(sed -n 's/^project(kestoline_suite VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$current" ] || { echo "release.sh: no project(kestoline_suite VERSION ...) in CMakeLists.txt" >&2; exit 1; }
changelog=doc/changelog.Debian.in
today=$(date -u -R)
if [ "$version" = "$current" ]; then
    step "Version $version is the tree's: its changelog entry (the first) takes today's date"
    awk -v today="$today" '!done && /^ -- / { sub(/  .*$/, "  " today); done = 1 } { print }' \
        "$changelog" >"$changelog.new"
else
    step "Version $current to $version: the changelog's first entry is kept as written for $current"
    # The first entry as the build writes it for the version it has now.
    frozen=$(mktemp -d)
    trap 'rm -rf "$frozen"' EXIT
    cmake -S "$root" -B "$frozen" -DKESTO_TESTS=OFF >/dev/null
    {
        awk '/^ -- /{ print; exit } { print }' "$frozen/doc/changelog.Debian"
        echo
        awk 'seen { print } /^ -- / { seen = 1 }' "$changelog" | sed '1{/^$/d}'
    } >"$frozen/rest"
    {
        echo "kestoline-tools (@PROJECT_VERSION@-1) unstable; urgency=medium"
        echo
        echo "@KESTO_CHANGELOG_PROGRAMS@"
        [ -z "$note" ] || fmt -w 76 <<<"$note" | sed '1s/^/  * /; 2,$s/^/    /'
        echo
        echo " -- Kestoline Tools developers <kestoline-tools@example.org>  $today"
        echo
        cat "$frozen/rest"
    } >"$changelog.new"
    sed -i "s/^project(kestoline_suite VERSION $current /project(kestoline_suite VERSION $version /" CMakeLists.txt
    # With an earlier entry this is no first upload: lintian would call that override unused.
    sed -i '/^# Built from its own repository and never uploaded to Debian: no bug to close\.$/d;
        /^kestoline-tools: initial-upload-closes-no-bugs$/d' doc/lintian-overrides
fi
mv "$changelog.new" "$changelog"
git commit -q -m "Release $version" -- CMakeLists.txt "$changelog" doc/lintian-overrides
commit=$(git rev-parse HEAD)
epoch=$(git log -1 --format=%ct "$commit")
step "Committed: Release $version ($commit), SOURCE_DATE_EPOCH=$epoch"

rm -rf "$out/src"
git clone -q "$root" "$out/src"
git -C "$out/src" checkout -q "$commit"
src=$out/src
export SOURCE_DATE_EPOCH=$epoch
mkdir -p "$out/logs"
summary=()

if [ $ci -eq 1 ]; then
    step "CI (.ci/run) in the clean clone; its log: $out/logs/ci.log"
    (cd "$src" && bash .ci/run) >"$out/logs/ci.log" 2>&1 || { tail -n 30 "$out/logs/ci.log"; echo "release.sh: CI failed" >&2; exit 1; }
    summary+=("CI: $(tail -n 1 "$out/logs/ci.log")")
else
    summary+=("CI: not run (--skip-ci)")
fi

targets=$( (grep '^[a-z]' "$src/programs.txt" | sed 's/$/_fuzz/'; cd "$src/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s/\.cpp$//') | wc -l)
if [ -z "$fuzz_seconds" ]; then
    fuzz_seconds=$((4 * 3600 * $(nproc) / targets))
fi
step "Fuzzing: $targets targets, ${fuzz_seconds}s each, $(nproc) at a time; its log: $out/logs/fuzz.log"
if ! FUZZ_SECONDS=$fuzz_seconds FUZZ_BUILD_DIR="$out/build-fuzz" bash "$src/scripts/fuzz.sh" >"$out/logs/fuzz.log" 2>&1; then
    tail -n 40 "$out/logs/fuzz.log"
    echo "release.sh: fuzzing found a fault (fuzz/artifacts/ of the clone holds the input)" >&2
    exit 1
fi
grep '^fuzzed ' "$out/logs/fuzz.log" | sed 's/^/    /'
summary+=("fuzzing: $targets targets, ${fuzz_seconds}s each, executions: $(grep -o '[0-9?]* runs' "$out/logs/fuzz.log" | tr '\n' ' ')")

# build_packages N: the packages and the archive of build N into $out/build-N/dist.
build_packages() {
    local n=$1 dir="$out/build-$1" arch deb
    rm -rf "$dir"
    mkdir -p "$dir/dist"
    cmake -S "$src" -B "$dir/amd64" -DCMAKE_BUILD_TYPE=Release -DKESTO_TESTS=OFF -DKESTO_WERROR=ON >/dev/null
    cmake --build "$dir/amd64" -j"$(nproc)" >"$out/logs/build-$n-amd64.log" 2>&1
    (cd "$dir/amd64" && cpack -G DEB -B "$dir/amd64-deb") >>"$out/logs/build-$n-amd64.log" 2>&1
    cp "$dir"/amd64-deb/*.deb "$dir/dist/"
    if [ $cross -eq 1 ]; then
        for arch in aarch64 s390x; do
            cmake -S "$src" -B "$dir/$arch" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-$arch.cmake" \
                -DCMAKE_BUILD_TYPE=Release -DKESTO_TESTS=OFF -DKESTO_WERROR=ON >/dev/null
            cmake --build "$dir/$arch" -j"$(nproc)" >"$out/logs/build-$n-$arch.log" 2>&1
            (cd "$dir/$arch" && cpack -G DEB -B "$dir/$arch-deb") >>"$out/logs/build-$n-$arch.log" 2>&1
            cp "$dir/$arch-deb"/*.deb "$dir/dist/"
        done
    fi
    # git archive takes its times from the commit: the same bytes every time.
    git -C "$src" archive --format=tar --prefix="kestoline-tools-$version/" "$commit" |
        gzip -9n >"$dir/dist/kestoline-tools-$version.tar.gz"
    for deb in "$dir"/dist/*.deb; do echo "    build $n: $(basename "$deb")"; done
}
if [ $cross -eq 1 ]; then
    step "The cross compilers (scripts/setup.sh --cross)"
    bash "$src/scripts/setup.sh" --cross
fi
for n in 1 2; do
    step "Build $n of the packages and the source archive (logs: $out/logs/build-$n-*.log)"
    build_packages "$n" || { echo "release.sh: build $n failed; see $out/logs/" >&2; exit 1; }
done
step "The two builds compared"
if ! diff -r "$out/build-1/dist" "$out/build-2/dist"; then
    echo "release.sh: the two builds differ: the build is not reproducible" >&2
    for f in "$out"/build-1/dist/*; do
        cmp -s "$f" "$out/build-2/dist/$(basename "$f")" || echo "    differs: $(basename "$f")" >&2
    done
    exit 1
fi
echo "    byte-identical: $(cd "$out/build-1/dist" && ls | tr '\n' ' ')"
summary+=("reproducible: the two builds are byte-identical")

rm -rf "$out/dist"
cp -r "$out/build-1/dist" "$out/dist"
(cd "$out/dist" && sha256sum -- * >SHA256SUMS)
[ $cross -eq 1 ] || summary+=("arm64 and s390x packages: not built (--skip-cross)")
step "Release $version in $out/dist:"
sed 's/^/    /' "$out/dist/SHA256SUMS"
printf '    %s\n' "${summary[@]}"
echo "Tag it and push it: git tag v$version $commit"
