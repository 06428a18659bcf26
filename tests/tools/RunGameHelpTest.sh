#!/usr/bin/env bash
# tools/run-game.sh --help (and -h, also after other options) prints the script's own options and
# starts nothing: no package install, no build, no server, no game. The game's own help is still
# reached through `--`. The script runs from a scratch copy of the tree whose install, build and
# server scripts and programs are stand-ins that note each call.
#   RunGameHelpTest.sh <repository>
set -euo pipefail
# shellcheck source=RunGameScratch.sh
source "$(dirname "$0")/RunGameScratch.sh" "$1"

for arguments in "--help" "-h" "--offline --help" "--second --help"; do
    rm -f "$calls"
    # shellcheck disable=SC2086
    output="$(bash "$tree/tools/run-game.sh" $arguments 2>&1)" || fail "'$arguments' ended with status $?"
    for option in "--site URL" "--offline" "--second" "--help"; do
        grep -qF -- "$option" <<<"$output" || fail "'$arguments' does not list $option: $output"
    done
    [ ! -e "$calls" ] || fail "'$arguments' started: $(cat "$calls")"
    [ ! -e "$scratch/data" ] || fail "'$arguments' made the server's data folder"
done

# After `--` the word is the game's: the game runs and receives it.
rm -f "$calls"
output="$(bash "$tree/tools/run-game.sh" --offline -- --help 2>&1)" || fail "'--offline -- --help' failed: $output"
grep -q "^game --help$" "$calls" || fail "the game did not receive --help: $(cat "$calls" 2>/dev/null)"

# A --site without its URL is refused before anything starts.
rm -f "$calls"
if bash "$tree/tools/run-game.sh" --site >/dev/null 2>&1; then fail "--site without a URL was accepted"; fi
[ ! -e "$calls" ] || fail "--site without a URL started: $(cat "$calls")"
echo "run-game.sh --help: options printed, nothing started"
