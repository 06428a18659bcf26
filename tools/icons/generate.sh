#!/usr/bin/env bash
# Rebuilds the icon generator and redraws the window icons into assets/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Wshadow -Werror \
    -o "$work/generate-icons" "$root/tools/icons/GenerateIcons.cpp"
mkdir -p "$root/assets"
"$work/generate-icons" "$root/assets"
