#!/usr/bin/env bash
# tools/run-game.sh pointed at a server elsewhere: --site URL names the web service and the match
# server on its host; --player-files PATH (the folder skyloftball-server player-files writes, or
# its settings file, relative to where the script is started) has the game read those settings
# where they lie, with --site over their site. Neither starts a local server or makes a player;
# a bad site or a folder without player files is refused before anything starts. The script runs
# from a scratch copy of the tree whose install, build and server scripts and programs are
# stand-ins that note each call; the game's stand-in notes its settings.
#   RunGameSiteTest.sh <repository>
set -euo pipefail
# shellcheck source=RunGameScratch.sh
source "$(dirname "$0")/RunGameScratch.sh" "$1"
# The game notes the settings it was given.
{
    note game
    echo 'echo "settings $SKYLOFTBALL_SETTINGS" >>"'"$calls"'"'
    echo 'echo "site ${SKYLOFTBALL_TOLVANESITE-unset} match ${SKYLOFTBALL_MAINUDPSERVER-unset}" >>"'"$calls"'"'
    echo 'sed "s/^/file /" "$SKYLOFTBALL_SETTINGS" >>"'"$calls"'"'
} >"$tree/build/skyloftball"
unset SKYLOFTBALL_TOLVANESITE SKYLOFTBALL_MAINUDPSERVER

files="$scratch/friend"
mkdir -p "$files"
printf 'tolvaneSite=https://friend.example.org:11443\nmainUdpServer=friend.example.org\nkeyStoreFolder=.\n' \
    >"$files/settings.properties"

expect() { grep -qxF -- "$1" "$calls" || fail "$2: no line '$1' in: $(cat "$calls")"; }
nothing_local() {
    if grep -qE "^(local-server|server) " "$calls"; then fail "$1 started the local server: $(cat "$calls")"; fi
}

# --site: the web service and the match server on its host, an IPv6 one without its brackets.
for case in "https://friend.example.org:8443|friend.example.org" "https://[fd00::7]:8443/|fd00::7" \
    "https://192.0.2.7|192.0.2.7"; do
    url="${case%|*}"
    rm -f "$calls"
    bash "$tree/tools/run-game.sh" --site "$url" -- me.lumcode >/dev/null 2>&1 || fail "--site $url failed"
    expect "game me.lumcode" "--site $url"
    expect "file tolvaneSite=$url" "--site $url"
    expect "file mainUdpServer=${case#*|}" "--site $url"
    nothing_local "--site $url"
done

# --player-files: the folder or its settings file, the path taken from where the script starts.
for given in "$files" "$files/settings.properties" "friend"; do
    rm -f "$calls"
    (cd "$scratch" && bash "$tree/tools/run-game.sh" --player-files "$given" -- me.lumcode >/dev/null 2>&1) ||
        fail "--player-files $given failed"
    expect "game me.lumcode" "--player-files $given"
    expect "settings $files/settings.properties" "--player-files $given"
    expect "site unset match unset" "--player-files $given"
    nothing_local "--player-files $given"
done

# --site over the files' site, either way round.
for order in "--site https://other.example.org:9443 --player-files $files" \
    "--player-files $files --site https://other.example.org:9443"; do
    rm -f "$calls"
    # shellcheck disable=SC2086
    bash "$tree/tools/run-game.sh" $order >/dev/null 2>&1 || fail "'$order' failed"
    expect "settings $files/settings.properties" "'$order'"
    expect "site https://other.example.org:9443 match other.example.org" "'$order'"
done

# Refused before anything starts.
for bad in "--site http://friend.example.org" "--site https://" "--player-files $scratch/none" \
    "--player-files $scratch/data-missing"; do
    rm -f "$calls"
    # shellcheck disable=SC2086
    if bash "$tree/tools/run-game.sh" $bad >/dev/null 2>&1; then fail "'$bad' was accepted"; fi
    [ ! -e "$calls" ] || fail "'$bad' started: $(cat "$calls")"
done
echo "run-game.sh --site and --player-files: the game pointed there, no local server"
