#!/usr/bin/env bash
# Formats every C++ source of the tree with the repository's .clang-format.
#   format.sh           rewrites the files in place
#   format.sh --check   changes nothing; lists the files off the style and exits 1
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format.sh: clang-format not found (bash scripts/setup.sh --format installs it)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
    off=()
    for file in "${files[@]}"; do
        clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || off+=("$file")
    done
    if [ ${#off[@]} -gt 0 ]; then
        echo "format.sh: ${#off[@]} file(s) off the repository's .clang-format (bash scripts/format.sh fixes them):" >&2
        printf '    %s\n' "${off[@]}" >&2
        for file in "${off[@]}"; do clang-format "$file" | diff -u "$file" - | head -40 >&2 || true; done
        exit 1
    fi
    echo "format.sh: ${#files[@]} files follow .clang-format"
else
    clang-format -i "${files[@]}"
fi
