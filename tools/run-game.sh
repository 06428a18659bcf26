#!/usr/bin/env bash
# Installs the dependencies, builds the program and starts it. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
source tools/build-config.sh
zid_build normal skyloftball
exec build/skyloftball "$@"
