# Sourced by the scripts under tools/: configures and builds one of the project's build folders.
# Every script names the same folders with the same options, so that the run command and the
# test command share one normal build instead of rebuilding each other's.
#   zid_build normal|sanitize|tsan [targets...]   (ZID_BUILD_JOBS compilers at once, or one a core;
#   with ZID_BUILD_LOAD, none started while the load average is above it)

# The screen of every virtual display the scripts start (xvfb-run's -s, or Xvfb itself). An X
# server resets itself when its last client leaves, and a program that connects during the reset
# finds no display ("Unable to initialize GLFW"): one test or program after another on one display
# is exactly that, so the displays never reset.
ZID_XVFB_SCREEN="-screen 0 1280x1024x24 -noreset"

# Line tables only (-g1): stack traces, sanitizer reports and stepping keep their file and line,
# and the template-heavy tests compile about a third faster than with full debug information.
# The test programs themselves compile with -Og: optimising was two thirds of a test file's compile
# time at -O2 and about half of that at -Og, while the engine and the game they link keep -O2.
ZID_OPTIMISED=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
    -DZID_TEST_COMPILE_OPTIONS=-Og)

zid_build_dir() {
    case "$1" in
        normal) echo build ;;
        sanitize) echo build-asan ;;
        tsan) echo build-tsan ;;
        *)
            echo "unknown build kind: $1" >&2
            return 2
            ;;
    esac
}

zid_configure() {
    local kind="$1"
    local dir
    dir="$(zid_build_dir "$kind")" || return 2
    local options
    case "$kind" in
        normal) options=("${ZID_OPTIMISED[@]}" -DZID_WERROR=ON) ;;
        sanitize)
            # Without the window tests (label gl, which holds every whole-program run): under the
            # sanitizers they took most of the pass to build and run, for code that the normal
            # pass draws and the fuzz targets feed with bad input. Nor the tests of the scene
            # graph and its widgets and of the game's menus, which read no outside input and start
            # no threads: the sanitizers are for the readers, the containers, the network, the
            # server and the threads.
            # With clang, which compiled this build's heavy files (unoptimised, instrumented) in
            # about half of g++'s time, and with the fuzz targets: the fuzz runs need the same
            # sanitizers and clang's libFuzzer, so one build serves both passes.
            options=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1"
                -DZID_WERROR=ON -DZID_SANITIZE=ON -DZID_FUZZ=ON -DZID_BENCHMARKS=OFF -DZID_SKIP_TEST_LABELS=gl
                "-DZID_SKIP_TEST_FOLDERS=scene;game/menus" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
            ;;
        tsan)
            # At -O1: the thread sanitizer's checks need no more, and its files compile faster.
            options=("${ZID_OPTIMISED[@]}" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
                -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DZID_WERROR=ON -DZID_TSAN=ON -DZID_BENCHMARKS=OFF)
            ;;
    esac
    # Every folder compiles the modules as unity sources (cmake/ZidModule.cmake): a cold build of
    # the modules took about 44% less CPU time. A folder configured with -DZID_UNITY=OFF keeps
    # compiling file by file (quicker after a change to one source).
    cmake -S . -B "$dir" -G Ninja -DZID_UNITY=ON "${options[@]}"
}

zid_build() {
    local kind="$1"
    shift
    local dir
    dir="$(zid_build_dir "$kind")" || return 2
    # An existing folder keeps its cache; configuring again only when it has none keeps the
    # options of whoever made it (and a quick start when nothing changed).
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        zid_configure "$kind" >/dev/null
    fi
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    local limit=()
    if [ -n "${ZID_BUILD_LOAD:-}" ]; then limit=(-- -l "$ZID_BUILD_LOAD"); fi
    cmake --build "$dir" -j "${ZID_BUILD_JOBS:-$(nproc)}" "${targets[@]}" "${limit[@]}"
}
