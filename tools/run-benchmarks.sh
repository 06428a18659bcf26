#!/usr/bin/env bash
# Builds the benchmarks (normal build) and runs them.
#   tools/run-benchmarks.sh [filter]   every benchmark program (or those whose name contains the
#                                      filter), benchmarks interleaved at random, three repetitions,
#                                      results as JSON under build/bench-results/
#   tools/run-benchmarks.sh --smoke    each program once with the shortest run, to show it still starts
#   tools/run-benchmarks.sh abuse      only the server's abuse runs at full figures (see the end)
# Figures need a quiet machine: nothing else should be building or running meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
source tools/build-config.sh
zid_build normal

smoke=0
filter=""
case "${1:-}" in
    --smoke) smoke=1 ;;
    "") ;;
    *) filter="$1" ;;
esac

run() {
    # The window benchmarks need a display; the others ignore it.
    if command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
    else
        "$@"
    fi
}

status=0
mkdir -p build/bench-results
for program in build/bench/*Bench; do
    [ -x "$program" ] || continue
    name="$(basename "$program")"
    case "$name" in *"$filter"*) ;; *) continue ;; esac
    echo "== $name"
    if [ "$smoke" -eq 1 ]; then
        SYNC_BENCH_SECONDS=0.2 SPRITE_FPS_MIN_SECONDS=0.01 REAL_FRAME_BENCH_FRAMES=30 GAME_FRAME_BENCH_FRAMES=30 \
            run "$program" --benchmark_min_time=0 >"build/bench-results/$name.smoke.txt" 2>&1 || {
            echo "$name failed:" >&2
            tail -20 "build/bench-results/$name.smoke.txt" >&2
            status=1
        }
    else
        run "$program" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
            --benchmark_out="build/bench-results/$name.json" --benchmark_out_format=json || status=1
    fi
done
# The server under abuse at full figures, on loopback only: the programs of the CTest label abuse
# (which runs them with small figures) with SKYLOFTBALL_ABUSE_FULL=1. Their lines go to
# build/bench-results/abuse.txt.
if [ "$smoke" -eq 0 ]; then
    case "abuse" in *"$filter"*)
        echo "== abuse (full figures)"
        : >build/bench-results/abuse.txt
        for program in build/tests/server/match/SessionAbuseTest build/tests/server/store/WriteContentionTest \
            build/tests/server/web/WebAbuseTest; do
            SKYLOFTBALL_ABUSE_FULL=1 "$program" | tee -a build/bench-results/abuse.txt || status=1
        done
        ;;
    esac
fi
exit "$status"
