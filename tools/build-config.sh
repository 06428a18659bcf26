# Sourced by the scripts under tools/: configures and builds one of the project's build folders.
# Every script names the same folders with the same options, so that the run command and the
# test command share one normal build instead of rebuilding each other's.
#   zid_build normal|sanitize|tsan|fuzz [targets...]

zid_jobs() {
    nproc
}

# Line tables only (-g1): stack traces, sanitizer reports and stepping keep their file and line,
# and the template-heavy tests compile about a third faster than with full debug information.
ZID_OPTIMISED_FLAGS="-O2 -g1 -DNDEBUG"

zid_configure() {
    local kind="$1"
    case "$kind" in
        normal)
            cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZID_WERROR=ON \
                -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$ZID_OPTIMISED_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$ZID_OPTIMISED_FLAGS"
            ;;
        sanitize)
            cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZID_WERROR=ON -DZID_SANITIZE=ON \
                -DZID_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1"
            ;;
        tsan)
            cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZID_WERROR=ON -DZID_TSAN=ON \
                -DZID_BENCHMARKS=OFF \
                -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$ZID_OPTIMISED_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$ZID_OPTIMISED_FLAGS"
            ;;
        fuzz)
            cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZID_FUZZ=ON \
                -DZID_BENCHMARKS=OFF -DZID_TESTS=OFF \
                -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$ZID_OPTIMISED_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$ZID_OPTIMISED_FLAGS"
            ;;
        *)
            echo "unknown build kind: $kind" >&2
            return 2
            ;;
    esac
}

zid_build_dir() {
    case "$1" in
        normal) echo build ;;
        sanitize) echo build-asan ;;
        tsan) echo build-tsan ;;
        fuzz) echo build-fuzz ;;
    esac
}

zid_build() {
    local kind="$1"
    shift
    local dir
    dir="$(zid_build_dir "$kind")"
    # An existing folder keeps its cache; configuring again only when it has none keeps the
    # options of whoever made it (and a quick start when nothing changed).
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        zid_configure "$kind" >/dev/null
    fi
    if [ "$#" -gt 0 ]; then
        local targets=()
        for t in "$@"; do targets+=(--target "$t"); done
        cmake --build "$dir" -j "$(zid_jobs)" "${targets[@]}"
    else
        cmake --build "$dir" -j "$(zid_jobs)"
    fi
}
