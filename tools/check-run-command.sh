#!/usr/bin/env bash
# Runs the README's run command (tools/run-game.sh) under a virtual display for a few seconds and
# fails when the program ends early, shows no 640x480 window titled "Skyloftball", or does not
# sign in as the player the run command makes (its 19 profile items loaded from the local server). It reuses the
# normal build folder and starts the game in a form that saves nothing (--nosave, --mute) with
# throw-away configuration and data folders, so that the check leaves nothing behind.
#   tools/check-run-command.sh [seconds]   how long the game must keep running (default 5)
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/check-run-command.sh [seconds]
Runs tools/run-game.sh under a virtual display with throw-away folders and fails when the game
ends within the seconds (default 5), shows no 640x480 window titled "Skyloftball", or does not
sign in as the player the run command makes.
  --help, -h   print this help and do nothing else
EOF
}
for argument in "$@"; do
    case "$argument" in --help | -h) usage; exit 0 ;; esac
done

cd "$(dirname "$0")/.."
source tools/build-config.sh
seconds="${1:-5}"

if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xwininfo >/dev/null 2>&1; then
    bash tools/install-deps.sh
fi

scratch="$(mktemp -d)"
# The run command starts a local server in the scratch data folder: stop it by its pid afterwards.
stop_server() {
    local pidfile="$scratch/data/skyloftball-server/server.pid"
    if [ -f "$pidfile" ]; then
        kill "$(cat "$pidfile")" 2>/dev/null || true
    fi
}
trap 'stop_server; rm -rf "$scratch"' EXIT
# The compiler cache stays where it is; only the game's own folders are redirected.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"

check='set -u
seconds="$0"
log="$1"
bash tools/run-game.sh -- --nosave --mute >"$log" 2>&1 &
game=$!
# The run command builds first: allow it time, then look for the window.
for _ in $(seq 1 1200); do
    if ! kill -0 "$game" 2>/dev/null; then
        wait "$game"; status=$?
        echo "the run command ended (status $status) before its window appeared" >&2
        exit 1
    fi
    line="$(xwininfo -root -tree 2>/dev/null | grep "\"Skyloftball\":" | head -n 1 || true)"
    [ -n "$line" ] && break
    sleep 0.5
done
if [ -z "$line" ]; then
    echo "no window titled Skyloftball appeared" >&2
    kill "$game" 2>/dev/null || true
    exit 1
fi
size="$(echo "$line" | grep -oE "[0-9]+x[0-9]+\+" | head -n 1 | tr -d +)"
if [ "$size" != "640x480" ]; then
    echo "the Skyloftball window is $size, not 640x480: $line" >&2
    kill "$game" 2>/dev/null || true
    exit 1
fi
sleep "$seconds"
# The colours of a new player are not set yet: one line counts all six.
loaded="$(grep -c "^\[Load\] Game has loaded" "$log" || true)"
if grep -q "^\[Load\] Game has loaded all the colors" "$log"; then loaded=$((loaded + 5)); fi
if [ "$loaded" -lt 19 ]; then
    echo "the game loaded $loaded of the 19 profile items of the player the run command made" >&2
    kill "$game" 2>/dev/null || true
    exit 1
fi
if ! kill -0 "$game" 2>/dev/null; then
    wait "$game"; status=$?
    echo "the game ended (status $status) within $seconds s of opening its window" >&2
    exit 1
fi
kill "$game"
wait "$game" 2>/dev/null || true
echo "run command: a 640x480 Skyloftball window, signed in, still running after $seconds s"'

log="$scratch/run-game.log"
if ! xvfb-run -a -s "$ZID_XVFB_SCREEN" bash -c "$check" "$seconds" "$log"; then
    echo "--- output of the run command:" >&2
    tail -n 40 "$log" >&2
    exit 1
fi
