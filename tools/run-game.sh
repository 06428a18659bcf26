#!/usr/bin/env bash
# Installs the dependencies, builds the program and starts it. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
if ! cmake --build build --target help | grep -q '^skyloftball:'; then
    echo "This build has no game program yet: the engine libraries and their tests are built so far." >&2
    echo "Run tools/run-tests.sh to build and test them." >&2
    exit 1
fi
cmake --build build -j "$(nproc)" --target skyloftball
exec build/skyloftball "$@"
