# Sourced by the run command's tests: a scratch copy of tools/run-game.sh from <repository> whose
# install, build and server scripts and programs are stand-ins that note each call in "$calls"
# (the game's also prints its arguments; a test may write its own over it). Sets scratch (removed
# at exit), tree, calls and the functions fail and note; points the XDG folders into the scratch.
#   source RunGameScratch.sh <repository>
repository="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

tree="$scratch/tree"
calls="$scratch/calls"
mkdir -p "$tree/tools" "$tree/build/server"
cp "$repository/tools/run-game.sh" "$tree/tools/"
note() { printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n' "$1" "$calls"; }
{ note install-deps; } >"$tree/tools/install-deps.sh"
{ note local-server; } >"$tree/tools/local-server.sh"
printf 'zid_build() { echo "build $*" >>"%s"; }\n' "$calls" >"$tree/tools/build-config.sh"
{ note game; echo 'echo "$@"'; } >"$tree/build/skyloftball"
{ note data-folder; echo "echo $scratch/game-data"; } >"$tree/build/skyloftball-data-folder"
{ note server; } >"$tree/build/server/skyloftball-server"
chmod +x "$tree/build/skyloftball" "$tree/build/skyloftball-data-folder" "$tree/build/server/skyloftball-server"
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
