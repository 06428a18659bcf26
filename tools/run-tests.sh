#!/usr/bin/env bash
# Installs the dependencies, builds the engine and runs every test.
#   tools/run-tests.sh              normal build (warnings are errors) and the whole test suite
#   tools/run-tests.sh --sanitize   the same suite built with address and undefined-behaviour sanitizers
#   tools/run-tests.sh --fuzz [s]   builds the fuzz targets with clang and runs each for s seconds (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

mode="${1:-normal}"
jobs="$(nproc)"

# Unit tests run on every core; tests that open windows (label gl) run after them, a few at a
# time, since one virtual display serves them all and refuses connections when flooded. The
# command is text for `bash -c`, so that it also runs under xvfb-run (a POSIX shell script that
# does not pass shell functions on).
suites_command='status=0
ctest --test-dir "$0" --output-on-failure -j "$1" -LE gl || status=1
ctest --test-dir "$0" --output-on-failure -j 4 -L gl || status=1
exit "$status"'

run_ctest() {
    local dir="$1"
    # Tests that need a window bring their own virtual display, so the same command works
    # on a desktop and on a headless machine.
    if command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$suites_command" "$dir" "$jobs"
    else
        bash -c "$suites_command" "$dir" "$jobs"
    fi
}

case "$mode" in
    normal)
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZID_WERROR=ON
        cmake --build build -j "$jobs"
        run_ctest build
        ;;
    --sanitize)
        cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZID_WERROR=ON -DZID_SANITIZE=ON \
            -DZID_BENCHMARKS=OFF
        cmake --build build-asan -j "$jobs"
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            run_ctest build-asan
        ;;
    --fuzz)
        seconds="${2:-10}"
        cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZID_FUZZ=ON \
            -DZID_BENCHMARKS=OFF -DZID_TESTS=OFF \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
        cmake --build build-fuzz -j "$jobs"
        for target in build-fuzz/fuzz/fuzz_*; do
            [ -x "$target" ] || continue
            name="$(basename "$target")"
            corpus="fuzz/corpus/${name#fuzz_}"
            work="build-fuzz/corpus-${name#fuzz_}"
            mkdir -p "$work"
            echo "== $name for ${seconds}s"
            if [ -d "$corpus" ]; then
                "$target" -max_total_time="$seconds" -print_final_stats=1 "$work" "$corpus"
            else
                "$target" -max_total_time="$seconds" -print_final_stats=1 "$work"
            fi
        done
        ;;
    *)
        echo "usage: $0 [--sanitize | --fuzz [seconds]]" >&2
        exit 2
        ;;
esac
