#!/usr/bin/env bash
# Makes the README's screenshots (docs/*.png) again from the end-to-end runs: each run that shows
# a screen worth a picture keeps the window's picture when SKYLOFTBALL_E2E_SHOTS names a folder.
#   tools/make-screenshots.sh
# Uses the normal build folder of tools/run-tests.sh (builds only the programs it needs) and a
# virtual display of its own.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/make-screenshots.sh
Makes the README's screenshots (docs/*.png) again from the end-to-end runs, on a virtual display
of its own; builds only the programs it needs in the normal build folder.
  --help, -h   print this help and do nothing else
EOF
}
for argument in "$@"; do
    case "$argument" in --help | -h) usage; exit 0 ;; esac
done

cd "$(dirname "$0")/.."
source tools/build-config.sh

# The runs that keep pictures, and the pictures they keep:
#   SignInRun   main-menu.png (the signed-in main menu)
#   OfflineRun  main-menu-offline.png (the offline menu over the attract match)
#   TwoPlayerRun  match.png (a local match during a stall duel)
#   OnlineMatchRun  lobby.png (the host's lobby waiting for an opponent)
#   LevelRun    level.png (level 1 at the first throw)
runs=(SignInRunTest:SignInRun.* OfflineRunTest:OfflineRun.* TwoPlayerRunTest:TwoPlayerRun.* OnlineMatchRunTest:OnlineMatchRun.*
      LevelRunTest:LevelRun.aWonLevelStoresItsTimeAndTheTimeBoardShowsIt)

targets=()
for run in "${runs[@]}"; do targets+=("${run%%:*}"); done
zid_build normal "${targets[@]}"

export MESA_SHADER_CACHE_DISABLE=true
export SKYLOFTBALL_E2E_SHOTS="$PWD/docs"
mkdir -p docs
for run in "${runs[@]}"; do
    program="build/tests/e2e/${run%%:*}"
    xvfb-run -a -s "$ZID_XVFB_SCREEN" "$program" --gtest_filter="${run#*:}"
done
ls -l docs/*.png
