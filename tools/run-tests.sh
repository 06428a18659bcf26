#!/usr/bin/env bash
# Installs the dependencies, builds the engine and the game and runs every test.
#   tools/run-tests.sh              normal build (warnings are errors) and the whole test suite
#   tools/run-tests.sh --sanitize   the suite without its window tests (label gl, which holds the
#                                   whole-program runs), built with clang and the address and
#                                   undefined-behaviour sanitizers; the build holds the fuzz targets
#   tools/run-tests.sh --tsan       the tests labelled thread, built with the thread sanitizer
#   tools/run-tests.sh --fuzz [s]   the fuzz targets of the sanitizer build, each for s seconds (default 10)
# CTest labels: unit, gl, audio, net, thread, e2e (ctest --test-dir build -L <label>).
# Environment: ZID_TEST_DISPLAYS (window tests at once, each on its own virtual display; the cores,
# at most 8), ZID_TEST_SERIAL_SLOTS (tests marked SERIAL at once, 2), LP_NUM_THREADS (software
# GL's threads per test; the cores shared out). Every test runs once: a test that fails is a fault
# to find, never a run to repeat.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/run-tests.sh [--sanitize | --tsan | --fuzz [seconds]]
Installs the packages, builds and runs the tests.
  (none)           the normal build (warnings are errors) and the whole test suite
  --sanitize       the suite without its window tests, built with clang and the address and
                   undefined-behaviour sanitizers
  --tsan           the tests labelled thread, built with the thread sanitizer
  --fuzz [seconds] each fuzz target of the sanitizer build for that long (default 10)
  --help, -h       print this help and do nothing else
Environment: ZID_TEST_DISPLAYS, ZID_TEST_SERIAL_SLOTS, LP_NUM_THREADS (see the script's head).
EOF
}
for argument in "$@"; do
    case "$argument" in --help | -h) usage; exit 0 ;; esac
done

cd "$(dirname "$0")/.."
bash tools/install-deps.sh
source tools/build-config.sh

mode="${1:-normal}"
jobs="$(nproc)"

# Tests that open windows (label gl) run after the others. Each one gets a virtual display of its
# own from a small pool (ZID_TEST_DISPLAYS of them, at most eight by default): CTest hands out the
# displays as a resource ("displays" in the file written below) and tools/test-display.sh moves
# the test onto the one it got, so that no display serves more than one test and none refuses
# connections when flooded. The tests marked SERIAL (they drive the pointer and the focus) then
# need no display to themselves either: ZID_TEST_SERIAL_SLOTS of them (2 by default) run at once,
# each on its own display. Software GL (llvmpipe) starts a drawing thread per core in every
# context; LP_NUM_THREADS shares the cores among the tests that run side by side instead.
# The command is text for `bash -c`, so that it also runs under xvfb-run (a POSIX shell
# script that does not pass shell functions on). Its arguments: build folder, jobs, jobs of the
# window tests, the resource file (or none), then a label that limits the run (or none) and
# "nowindows" to leave the window tests out.
suites_command='status=0
only=()
if [ -n "$4" ]; then only=(-L "$4"); fi
resources=()
if [ -n "$3" ]; then resources=(--resource-spec-file "$3"); fi
# A label may have no window tests (or only window tests): a pass that would find none is
# skipped, so that no run closes on "No tests were found".
count() { ctest --test-dir "$0" -N "$@" | sed -n "s/^Total Tests: //p"; }
if [ "$(count "${only[@]}" -LE gl)" != 0 ]; then
    ctest --test-dir "$0" --output-on-failure -j "$1" "${only[@]}" -LE gl || status=1
fi
if [ "$5" != nowindows ] && [ "$(count "${only[@]}" -L gl)" != 0 ]; then
    ctest --test-dir "$0" --output-on-failure -j "$2" "${resources[@]}" "${only[@]}" -L gl || status=1
fi
exit "$status"'

# Mesa's shader disk cache is shared by every test process and written by a thread of its own
# that ends while the process exits, the moment the leak checker of the sanitizer build stops every
# thread (once in a while it crashed there, after a test had passed); tests compile their few
# shaders in no time, so they run without it.
export MESA_SHADER_CACHE_DISABLE=true

display_pids=()
displays_started=0
stop_displays() {
    local pid
    for pid in "${display_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    display_pids=()
}

# start_displays <count> <resource file>: starts up to <count> virtual displays, each on a free
# number that the server picks itself (-displayfd), and writes CTest's resource file naming them.
# Their screen is ZID_XVFB_SCREEN (tools/build-config.sh), which never resets.
# Sets displays_started to how many started (none when Xvfb is missing).
start_displays() {
    local count="$1"
    local file="$2"
    local ids=()
    if command -v Xvfb >/dev/null 2>&1; then
        local i
        for ((i = 0; i < count; i++)); do
            local number_file
            number_file="$(mktemp)"
            Xvfb -displayfd 3 $ZID_XVFB_SCREEN -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
            display_pids+=("$!")
            local waited
            for ((waited = 0; waited < 100; waited++)); do
                if [ -s "$number_file" ] || ! kill -0 "${display_pids[-1]}" 2>/dev/null; then break; fi
                sleep 0.1
            done
            local number
            number="$(tr -dc 0-9 <"$number_file")"
            rm -f "$number_file"
            if [ -n "$number" ]; then ids+=("$number"); fi
        done
    fi
    local entries=()
    local id
    for id in "${ids[@]}"; do entries+=("{\"id\": \"$id\", \"slots\": 1}"); done
    local joined
    joined="$(IFS=,; echo "${entries[*]}")"
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": [%s], "serial": [{"id": "0", "slots": %s}]}]}\n' \
        "$joined" "${ZID_TEST_SERIAL_SLOTS}" >"$file"
    displays_started="${#ids[@]}"
}

run_suites() {
    local dir="$1"
    local label="$2"
    local windows="${3:-}"
    local gl_jobs=4
    local resources=""
    local only=()
    if [ -n "$label" ]; then only=(-L "$label"); fi
    local display=0
    if [ "$windows" != nowindows ] &&
        [ "$(ctest --test-dir "$dir" -N "${only[@]}" -L gl | sed -n "s/^Total Tests: //p")" != 0 ]; then
        display=1
        local wanted="${ZID_TEST_DISPLAYS:-$((jobs < 8 ? jobs : 8))}"
        export ZID_TEST_SERIAL_SLOTS="${ZID_TEST_SERIAL_SLOTS:-2}"
        resources="$PWD/$dir/test-displays.json"
        # The displays end with this function, or with the shell it runs in.
        trap stop_displays EXIT
        start_displays "$wanted" "$resources"
        local started="$displays_started"
        if [ "$started" -gt 0 ]; then
            gl_jobs="$started"
            export LP_NUM_THREADS="${LP_NUM_THREADS:-$(((jobs + started - 1) / started))}"
            echo "window tests: $started at a time, each on a display of its own"
        else
            # No pool: every window test shares the one display below, a few at a time, and the
            # tests marked SERIAL run alone.
            unset ZID_TEST_SERIAL_SLOTS
            resources=""
        fi
    fi
    # Tests that need a window and found no display of their own bring a virtual display, so
    # the same command works on a desktop and on a headless machine. A run without window tests
    # needs none (and does not race another run's xvfb-run for a display number).
    local status=0
    if [ "$display" = 1 ] && command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "$ZID_XVFB_SCREEN" bash -c "$suites_command" "$dir" "$jobs" "$gl_jobs" "$resources" \
            "$label" "$windows" || status=$?
    else
        bash -c "$suites_command" "$dir" "$jobs" "$gl_jobs" "$resources" "$label" "$windows" || status=$?
    fi
    stop_displays
    return "$status"
}

# Runs the suites and closes with one line of totals over both passes ("tests: N passed, M
# failed"); with ZID_TEST_TALLY set, the same two numbers are appended to that file.
run_ctest() {
    local dir="$1"
    local label="${2:-}"
    local windows="${3:-}"
    local log="$dir/run-tests.log"
    local status=0
    run_suites "$dir" "$label" "$windows" 2>&1 | tee "$log" || status=1
    local totals
    totals="$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\? failed out of \([0-9]*\)$/\1 \2/p' "$log" |
        awk '{ failed += $1; all += $2 } END { print all - failed, failed + 0 }')"
    read -r passed failed <<<"$totals"
    echo "tests: $passed passed, $failed failed"
    if [ -n "${ZID_TEST_TALLY:-}" ]; then echo "$passed $failed" >>"$ZID_TEST_TALLY"; fi
    return "$status"
}

case "$mode" in
    normal)
        zid_build normal
        run_ctest build
        ;;
    --sanitize)
        zid_build sanitize
        # This build leaves out the window tests (see tools/build-config.sh), so the pass that runs
        # them is left out too.
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            run_ctest build-asan "" nowindows
        ;;
    --tsan)
        # Only the programs of the tests labelled thread are built and run.
        zid_build tsan zid_thread_tests
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp" \
            run_ctest build-tsan thread
        ;;
    --fuzz)
        seconds="${2:-10}"
        # The fuzz programs live in the sanitizer build (clang, address and undefined-behaviour
        # sanitizers and libFuzzer's coverage); after the sanitizer pass there is nothing to build.
        zid_build sanitize zid_fuzz_targets
        # Each target runs on one core for its whole time, so they run side by side, as many at a
        # time as there are cores: one after the other, the run took the number of targets times
        # the seconds. Each one's output goes to its own log, printed in order when all are done.
        logs="build-asan/fuzz-logs"
        rm -rf "$logs"
        mkdir -p "$logs"
        fuzz_one() {
            local target="$1"
            local name
            name="$(basename "$target")"
            local corpus="fuzz/corpus/${name#fuzz_}"
            local work="build-asan/corpus-${name#fuzz_}"
            mkdir -p "$work"
            # Without the entropic schedule: it weighs every feature of every corpus entry after each
            # run, which in the targets that link the GL and widget layers (tens of thousands of
            # features) took nearly all the time: 3 runs a second instead of about 80.
            if [ -d "$corpus" ]; then
                "$target" -entropic=0 -max_total_time="$seconds" -print_final_stats=1 "$work" "$corpus"
            else
                "$target" -entropic=0 -max_total_time="$seconds" -print_final_stats=1 "$work"
            fi
        }
        names=()
        for target in build-asan/fuzz/fuzz_*; do
            [ -x "$target" ] || continue
            name="$(basename "$target")"
            while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
            (
                if fuzz_one "$target" >"$logs/$name.log" 2>&1; then
                    echo 0 >"$logs/$name.status"
                else
                    echo "$?" >"$logs/$name.status"
                fi
            ) &
            names+=("$name")
        done
        wait
        status=0
        for name in "${names[@]}"; do
            echo "== $name for ${seconds}s"
            cat "$logs/$name.log"
            result="$(cat "$logs/$name.status" 2>/dev/null || echo missing)"
            if [ "$result" != 0 ]; then
                echo "$name failed (exit status $result)" >&2
                status=1
            fi
        done
        if [ "${#names[@]}" -eq 0 ]; then
            echo "no fuzz targets were built" >&2
            status=1
        fi
        exit "$status"
        ;;
    *)
        echo "usage: $0 [--sanitize | --tsan | --fuzz [seconds]]" >&2
        exit 2
        ;;
esac
