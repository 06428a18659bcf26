#!/usr/bin/env bash
# Installs the dependencies, builds the game and the server, starts a local server and the game
# pointed at it.
#   tools/run-game.sh [--site URL | --offline] [--] [program arguments...]
# Script options come first; the program's own arguments follow `--` (or stand alone when no
# script option is given) and pass unchanged. By default the local server of tools/local-server.sh
# runs (its data folder and PKI made on first use) and the game reads a settings file written next
# to that data, naming the local site and the deployment's pki/ folder as keyStoreFolder, so
# nothing is rebuilt for a new deployment. --site URL points the game at another web service
# without a local server; --offline leaves the site empty.
set -euo pipefail
cd "$(dirname "$0")/.."

site=""
mode=local
while [ $# -gt 0 ]; do
    case "$1" in
        --site) mode=site; site="$2"; shift 2 ;;
        --offline) mode=offline; shift ;;
        --) shift; break ;;
        *) break ;;
    esac
done

bash tools/install-deps.sh
source tools/build-config.sh
zid_build normal skyloftball

data="${XDG_DATA_HOME:-$HOME/.local/share}/skyloftball-server"
settings="$data/game-settings.properties"
# The server refuses a data folder that others may open.
mkdir -p "$(dirname "$data")" && mkdir -p -m 700 "$data"
case "$mode" in
    local)
        zid_build normal skyloftball-server
        # Without a server the game still starts, and stays offline with one "Error" line.
        bash tools/local-server.sh --data "$data" ||
            echo "run-game: the local server did not start; the game will find no web service" >&2
        printf 'tolvaneSite=https://127.0.0.1:11443\nkeyStoreFolder=%s\n' "$data/pki" >"$settings"
        ;;
    site) printf 'tolvaneSite=%s\n' "$site" >"$settings" ;;
    offline) printf 'tolvaneSite=\n' >"$settings" ;;
esac
export SKYLOFTBALL_SETTINGS="$settings"
exec build/skyloftball "$@"
