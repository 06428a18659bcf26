#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: the two programs, the desktop entry and the four icons
# land where the desktop looks, and the installed game, started from another folder with no
# settings, opens its window and keeps running.
#   InstallTest.sh <build folder>
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
game=""
cleanup() {
    if [ -n "$game" ]; then kill "$game" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || fail "install: $(tail -n 5 "$scratch/install.log")"
for program in skyloftball skyloftball-server; do
    [ -x "$prefix/bin/$program" ] || fail "no $program in bin/"
done
entry="$prefix/share/applications/skyloftball.desktop"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=skyloftball" "$entry" || fail "the desktop entry starts something else"
grep -qx "Icon=skyloftball" "$entry" || fail "the desktop entry names another icon"
for size in 16 32 64 128; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/skyloftball.png"
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    read -r width height < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$icon")
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done
"$prefix/bin/skyloftball-server" --data "$scratch/server" init >/dev/null 2>&1 || fail "the installed server does not run"

# No settings file: the game stays offline, away from the build folder and the repository.
mkdir -p "$scratch/elsewhere" "$scratch/config"
cd "$scratch/elsewhere"
printf 'tolvaneSite=\n' >"$scratch/config/settings.properties"
SKYLOFTBALL_SETTINGS="$scratch/config/settings.properties" XDG_CONFIG_HOME="$scratch/config" \
    XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
    "$prefix/bin/skyloftball" --nosave --mute >"$scratch/game.log" 2>&1 &
game=$!
for _ in $(seq 1 100); do
    kill -0 "$game" 2>/dev/null || fail "the installed game ended: $(tail -n 5 "$scratch/game.log")"
    xwininfo -root -tree 2>/dev/null | grep -q '"Skyloftball": .*640x480' && break
    sleep 0.2
done
xwininfo -root -tree 2>/dev/null | grep -q '"Skyloftball": .*640x480' || fail "no 640x480 Skyloftball window"
sleep 2
kill -0 "$game" 2>/dev/null || fail "the installed game ended: $(tail -n 5 "$scratch/game.log")"
echo "install: ok"
