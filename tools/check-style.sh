#!/usr/bin/env bash
# Checks that every C++ file in the repository is as clang-format-16 writes it with the root
# .clang-format (braces always, the house layout). Prints the files that differ and ends
# non-zero if there are any. `tools/check-style.sh --fix` rewrites them in place instead.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/check-style.sh [--fix]
Checks that every C++ file is as clang-format-16 writes it with the root .clang-format, prints
the files that differ and ends non-zero if there are any.
  --fix        rewrite those files in place instead
  --help, -h   print this help and do nothing else
EOF
}
for argument in "$@"; do
    case "$argument" in --help | -h) usage; exit 0 ;; esac
done

cd "$(dirname "$0")/.."

format=clang-format-16
if ! command -v "$format" >/dev/null; then
    echo "check-style: $format is not installed (tools/install-deps.sh installs it)" >&2
    exit 2
fi

mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.c')
if [ "${1:-}" = "--fix" ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$format" -i
    exit 0
fi

# Each file that differs makes clang-format print a diagnostic naming it; collect the names.
report="$(printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$format" --dry-run --ferror-limit=1 2>&1 \
    | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: .*code should be clang-formatted.*/\1/p' | sort -u)"
if [ -n "$report" ]; then
    echo "check-style: these files are not as $format writes them (tools/check-style.sh --fix):"
    echo "$report"
    exit 1
fi
echo "check-style: ${#files[@]} files clean"
