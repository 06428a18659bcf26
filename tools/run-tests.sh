#!/usr/bin/env bash
# Installs the dependencies, builds the engine and the game and runs every test.
#   tools/run-tests.sh              normal build (warnings are errors) and the whole test suite
#   tools/run-tests.sh --sanitize   the same suite built with address and undefined-behaviour sanitizers
#   tools/run-tests.sh --tsan       the tests labelled thread, built with the thread sanitizer
#   tools/run-tests.sh --fuzz [s]   builds the fuzz targets with clang and runs each for s seconds (default 10)
# CTest labels: unit, gl, audio, net, thread, e2e (ctest --test-dir build -L <label>).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
source tools/build-config.sh

mode="${1:-normal}"
jobs="$(nproc)"

# Tests that open windows (label gl) run after the others, a few at a time, since one virtual
# display serves them all and refuses connections when flooded; under heavy load it still does
# now and then ("Unable to initialize GLFW" at the first call), so a failed window test runs
# again, up to three times in all. The command is text for `bash -c`, so that it also runs under
# xvfb-run (a POSIX shell script that does not pass shell functions on). Its arguments: build
# folder, jobs, then a label that limits the run (or none).
suites_command='status=0
only=()
if [ -n "$2" ]; then only=(-L "$2"); fi
# A label may have no window tests (or only window tests): a pass that would find none is
# skipped, so that no run closes on "No tests were found".
count() { ctest --test-dir "$0" -N "$@" | sed -n "s/^Total Tests: //p"; }
if [ "$(count "${only[@]}" -LE gl)" != 0 ]; then
    ctest --test-dir "$0" --output-on-failure -j "$1" "${only[@]}" -LE gl || status=1
fi
if [ "$(count "${only[@]}" -L gl)" != 0 ]; then
    ctest --test-dir "$0" --output-on-failure -j 4 --repeat until-pass:3 "${only[@]}" -L gl || status=1
fi
exit "$status"'

# Mesa's shader disk cache is shared by every test process and written by a thread of its own
# that ends while the process exits, the moment the leak checker of the sanitizer build stops every
# thread (once in a while it crashed there, after a test had passed); tests compile their few
# shaders in no time, so they run without it.
export MESA_SHADER_CACHE_DISABLE=true

run_suites() {
    local dir="$1"
    local label="$2"
    # Tests that need a window bring their own virtual display, so the same command works
    # on a desktop and on a headless machine.
    if command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$suites_command" "$dir" "$jobs" "$label"
    else
        bash -c "$suites_command" "$dir" "$jobs" "$label"
    fi
}

# Runs the suites and closes with one line of totals over both passes ("tests: N passed, M
# failed"); with ZID_TEST_TALLY set, the same two numbers are appended to that file.
run_ctest() {
    local dir="$1"
    local label="${2:-}"
    local log="$dir/run-tests.log"
    local status=0
    run_suites "$dir" "$label" 2>&1 | tee "$log" || status=1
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
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            run_ctest build-asan
        ;;
    --tsan)
        # Only the programs of the tests labelled thread are built and run.
        zid_build tsan zid_thread_tests
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp" \
            run_ctest build-tsan thread
        ;;
    --fuzz)
        seconds="${2:-10}"
        zid_build fuzz
        # Each target runs on one core for its whole time, so they run side by side, as many at a
        # time as there are cores: one after the other, the run took the number of targets times
        # the seconds. Each one's output goes to its own log, printed in order when all are done.
        logs="build-fuzz/fuzz-logs"
        rm -rf "$logs"
        mkdir -p "$logs"
        fuzz_one() {
            local target="$1"
            local name
            name="$(basename "$target")"
            local corpus="fuzz/corpus/${name#fuzz_}"
            local work="build-fuzz/corpus-${name#fuzz_}"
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
        for target in build-fuzz/fuzz/fuzz_*; do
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
