#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the fuzz targets need.
# Safe to run again: packages already present are skipped, and the package lists are refreshed
# only when something is missing.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/install-deps.sh
Installs the Debian packages the build, the tests, the benchmarks and the fuzz targets need
(through sudo when not run as root); packages already present are skipped.
  --help, -h   print this help and install nothing
EOF
}
for argument in "$@"; do
    case "$argument" in --help | -h) usage; exit 0 ;; esac
done

PACKAGES=(
    build-essential
    cmake
    ninja-build
    ccache
    mold
    pkg-config
    googletest
    libgtest-dev
    libgmock-dev
    libicu-dev
    libbenchmark-dev
    clang
    clang-format-16
    libclang-rt-dev
    libabsl-dev
    libglm-dev
    libglfw3-dev
    libgl1-mesa-dev
    libgl1-mesa-dri
    xvfb
    xauth
    x11-utils
    libxtst-dev
    libx11-dev
    zlib1g-dev
    nlohmann-json3-dev
    libsimdjson-dev
    libstb-dev
    libpng-dev
    libcurl4-openssl-dev
    libssl-dev
    libboost-dev
    libsqlite3-dev
    libpq-dev
    postgresql-15
    openssl
    fonts-dejavu-core
    libopenal-dev
    libogg-dev
    libvorbis-dev
    libmpg123-dev
    libmp3lame-dev
    libsfml-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
