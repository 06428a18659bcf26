#!/usr/bin/env bash
# Installs the dependencies, builds the program and starts it. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target skyloftball
exec build/skyloftball "$@"
