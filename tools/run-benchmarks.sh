#!/usr/bin/env bash
# Builds the benchmarks (normal build) and runs them.
#   tools/run-benchmarks.sh [filter]   every benchmark program (or those whose name contains the
#                                      filter), benchmarks interleaved at random, three repetitions,
#                                      results as JSON under build/bench-results/
#   tools/run-benchmarks.sh --smoke    each program once with the shortest run, to show it still starts
#   tools/run-benchmarks.sh abuse      only the server's abuse runs at full figures (see the end)
# Figures need a quiet machine: nothing else should be building or running meanwhile.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/run-benchmarks.sh [filter | --smoke | abuse]
Builds the benchmarks (normal build) and runs them; results as JSON under build/bench-results/.
  (none)       every benchmark program, benchmarks interleaved at random, three repetitions
  filter       only the programs whose name contains it
  --smoke      each program once with the shortest run, to show it still starts
  abuse        only the server's abuse runs at full figures
  --help, -h   print this help and do nothing else
Figures need a quiet machine: nothing else should be building or running meanwhile.
EOF
}
for argument in "$@"; do
    case "$argument" in --help | -h) usage; exit 0 ;; esac
done

cd "$(dirname "$0")/.."
bash tools/install-deps.sh
source tools/build-config.sh
# The benchmarks are left out of the default build: built here, with everything they start.
zid_build normal all zid_benchmarks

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
        xvfb-run -a -s "$ZID_XVFB_SCREEN" "$@"
    else
        "$@"
    fi
}

status=0
mkdir -p build/bench-results
programs=()
for program in build/bench/*Bench; do
    [ -x "$program" ] || continue
    name="$(basename "$program")"
    case "$name" in *"$filter"*) programs+=("$program") ;; esac
done

if [ "$smoke" -eq 1 ]; then
    # The smoke runs only show that each program still starts and runs its benchmarks once, so
    # they run side by side on one display, a few at a time (one after another they took about
    # four minutes, most of it in a handful of programs); software GL gets a share of the cores.
    # Each program's output goes to its own file; a failure prints its end.
    smoke_command='at_once="$1"
shift
smoke_one() {
    local program="$1"
    local name
    name="$(basename "$program")"
    local out="build/bench-results/$name.smoke.txt"
    local result=0
    # A program that clicks into the game it starts gets a display of its own: on the shared one,
    # another program'"'"'s new window can come up over the game and take the click.
    local display=()
    case "$name" in
        RealFrameBench) if command -v xvfb-run >/dev/null 2>&1; then display=(xvfb-run -a -s "$ZID_XVFB_SCREEN"); fi ;;
    esac
    SYNC_BENCH_SECONDS=0.2 SPRITE_FPS_MIN_SECONDS=0.01 REAL_FRAME_BENCH_FRAMES=30 GAME_FRAME_BENCH_FRAMES=30 \
        "${display[@]}" "$program" --benchmark_min_time=0 >"$out" 2>&1 || result=$?
    # A benchmark that stops with an error (its SkipWithError) still lets the program end with
    # status 0: that is a failed smoke run too.
    if [ "$result" -eq 0 ] && grep -q "ERROR OCCURRED" "$out"; then
        echo "$name: a benchmark reported an error:" >&2
        grep "ERROR OCCURRED" "$out" | head -5 >&2
        echo 1 >"$out.status"
        return 1
    fi
    echo "$result" >"$out.status"
    if [ "$result" -ne 0 ]; then
        echo "$name failed (exit status $result):" >&2
        tail -20 "$out" >&2
        return 1
    fi
    echo "== $name"
}
# wait -n only paces the starts: its status may belong to no program (127 once the job it would
# report was reaped already), so each program leaves its own status in a file.
running=0
for program in "$@"; do
    if [ "$running" -ge "$at_once" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    rm -f "build/bench-results/$(basename "$program").smoke.txt.status"
    smoke_one "$program" &
    running=$((running + 1))
done
wait || true
status=0
for program in "$@"; do
    name="$(basename "$program")"
    result="$(cat "build/bench-results/$name.smoke.txt.status" 2>/dev/null || echo missing)"
    if [ "$result" != 0 ]; then
        echo "$name: no smoke result ($result)" >&2
        status=1
    fi
done
if [ "$status" -eq 0 ]; then echo "smoke: all $# programs ran"; fi
exit "$status"'
    at_once=$(($(nproc) < 4 ? $(nproc) : 4))
    export LP_NUM_THREADS="${LP_NUM_THREADS:-$((($(nproc) + at_once - 1) / at_once))}"
    export ZID_XVFB_SCREEN
    smoke_status=0
    run bash -c "$smoke_command" smoke "$at_once" "${programs[@]}" || smoke_status=$?
    if [ "$smoke_status" -ne 0 ]; then
        echo "benchmark smoke: ended with status $smoke_status" >&2
        status=1
    fi
else
    for program in "${programs[@]}"; do
        name="$(basename "$program")"
        echo "== $name"
        run "$program" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
            --benchmark_out="build/bench-results/$name.json" --benchmark_out_format=json || status=1
    done
fi
# The server under abuse at full figures, on loopback only: the programs of the CTest label abuse
# (which runs them with small figures) with SKYLOFTBALL_ABUSE_FULL=1. Their lines go to
# build/bench-results/abuse.txt.
if [ "$smoke" -eq 0 ]; then
    case "abuse" in *"$filter"*)
        echo "== abuse (full figures)"
        : >build/bench-results/abuse.txt
        for program in build/tests/server/match/SessionAbuseTest build/tests/server/store/WriteContentionTest \
            build/tests/server/web/WebAbuseTest build/tests/server/web/WebMemoryTest; do
            SKYLOFTBALL_ABUSE_FULL=1 "$program" | tee -a build/bench-results/abuse.txt || status=1
        done
        ;;
    esac
fi
exit "$status"
