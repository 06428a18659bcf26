#!/usr/bin/env bash
# Installs the dependencies, builds the game and the server, starts a local server and the game
# pointed at it, signed in as the person at the machine.
#   tools/run-game.sh [--site URL | --offline] [--player-files PATH] [--second] [--] [program arguments...]
# Script options come first; the program's own arguments follow `--` (or stand alone when no
# script option is given) and pass unchanged. By default the local server of tools/local-server.sh
# runs (its data folder and PKI made on first use; it keeps running for the next run, and
# `bash tools/local-server.sh stop` ends it) and the game reads a settings file written next to
# that data, naming the local site and the deployment's pki/ folder as keyStoreFolder, so nothing
# is rebuilt for a new deployment. On the first local run the script makes a player named after
# the login name (made fit for the server's name rule, else "Player1") and keeps its code file in
# the game's data folder; the game starts with it, so the first screen is the signed-in menu.
# --second starts another window as a second player (made on its first use), for playing
# against oneself. --site URL points the game at another web service, and its match link at the
# same host, without a local server; --offline leaves the site empty. --player-files PATH joins
# another deployment with the folder (or its settings.properties) that `skyloftball-server
# player-files` wrote: its site, match server and stores; with --site, that site over the files'.
# --help prints these options and starts nothing.
set -euo pipefail
# Paths the player gives are theirs, from where the script was started.
started_in="$PWD"
cd "$(dirname "$0")/.."

usage() {
    cat <<'EOF'
Usage: tools/run-game.sh [--site URL | --offline] [--player-files PATH] [--second] [--] [game arguments...]
Installs the packages, builds the game and the server, starts a local skyloftball-server and the
game pointed at it, signed in as a player named after your login name.
  --site URL           use the web service at URL and the match server on its host; no local
                       server is started
  --player-files PATH  join the server whose player files (skyloftball-server player-files) are
                       in the folder PATH, or in PATH itself when it is their settings.properties
  --offline            start the game with no web service (the menu shows "NO CONNECTION")
  --second             open another window as a second player, made on its first use
  --help, -h           print this help and start nothing
Arguments after -- (or from the first one that is no option here) go to the game unchanged:
tools/run-game.sh -- --help prints the game's own help.
EOF
}

# The host of an https:// address, without the brackets of an IPv6 one.
site_host() {
    local rest="${1#https://}"
    rest="${rest%%[/?#]*}"
    rest="${rest##*@}"
    if [ "${rest#\[}" != "$rest" ]; then
        rest="${rest#\[}"
        rest="${rest%%]*}"
    else
        rest="${rest%%:*}"
    fi
    printf '%s' "$rest"
}

site=""
mode=local
files=""
second=false
while [ $# -gt 0 ]; do
    case "$1" in
        --help | -h) usage; exit 0 ;;
        --site | --player-files)
            if [ $# -lt 2 ]; then
                echo "run-game: $1 needs a value" >&2
                usage >&2
                exit 2
            fi
            if [ "$1" = --site ]; then
                site="$2"
                if [ "${site#https://}" = "$site" ] || [ -z "$(site_host "$site")" ]; then
                    echo "run-game: --site takes an https:// address, not \"$site\"" >&2
                    exit 2
                fi
                [ "$mode" = files ] || mode=site
            else
                files="$2"
                case "$files" in /*) ;; *) files="$started_in/$files" ;; esac
                [ -d "$files" ] && files="$files/settings.properties"
                if [ ! -f "$files" ]; then
                    echo "run-game: no player files in $2 (skyloftball-server player-files writes them)" >&2
                    exit 2
                fi
                mode=files
            fi
            shift 2 ;;
        --offline) mode=offline; shift ;;
        --second) second=true; shift ;;
        --) shift; break ;;
        *) break ;;
    esac
done

bash tools/install-deps.sh
source tools/build-config.sh
zid_build normal skyloftball skyloftball-data-folder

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
    site) printf 'tolvaneSite=%s\nmainUdpServer=%s\n' "$site" "$(site_host "$site")" >"$settings" ;;
    offline) printf 'tolvaneSite=\n' >"$settings" ;;
    files)
        # The files' own settings, read where they are: their keyStoreFolder lies beside them.
        settings="$files"
        if [ -n "$site" ]; then
            export SKYLOFTBALL_TOLVANESITE="$site" SKYLOFTBALL_MAINUDPSERVER="$(site_host "$site")"
        fi
        ;;
esac
export SKYLOFTBALL_SETTINGS="$settings"

# A code file among the program's arguments signs that player in instead.
given_code=false
for argument in "$@"; do
    case "$argument" in *.lumcode*) given_code=true ;; esac
done
if [ "$mode" = local ] && [ "$given_code" = false ]; then
    # The game's data folder as the game's platform layer names it.
    game_data="$(build/skyloftball-data-folder)"
    mkdir -p -m 700 "$game_data"
    # The login name without what the server refuses (control characters, "," and ";"), at most
    # 32 characters; the second player's name ends in "-2".
    base="$(id -un 2>/dev/null || printf '%s' "${USER:-}")"
    base="$(printf '%s' "$base" | LC_ALL=C tr -d '\000-\037\177,;')"
    if [ "$second" = true ]; then
        code_file="$game_data/second.lumcode"
        base="${base:0:30}"
        [ -n "$base" ] && [ "$base" != "Blocked Player" ] || base="Player1"
        base="$base-2"
    else
        code_file="$game_data/player.lumcode"
        base="${base:0:32}"
        [ -n "$base" ] && [ "$base" != "Blocked Player" ] || base="Player1"
    fi
    if [ ! -s "$code_file" ]; then
        # A name taken by an earlier player whose code file is gone gets a number.
        made=false
        for suffix in "" 2 3 4 5 6 7 8 9; do
            name="$base$suffix"
            [ -n "$suffix" ] && name="${base:0:$((32 - ${#suffix}))}$suffix"
            if build/server/skyloftball-server --data "$data" add-player "$name" --code-file "$code_file" \
                >/dev/null 2>"$game_data/add-player.err"; then
                made=true
                break
            fi
        done
        rm -f "$game_data/add-player.err"
        if [ "$made" = false ]; then
            echo "run-game: could not make a player on the local server; the game starts signed out" >&2
        fi
    fi
    if [ -s "$code_file" ]; then
        echo "run-game: signed in with $code_file; server data in $data;" \
            "stop the server with: bash tools/local-server.sh stop" >&2
        set -- "$code_file" "$@"
    fi
fi
exec build/skyloftball "$@"
