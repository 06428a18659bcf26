#!/usr/bin/env bash
# Every script a person runs directly answers --help and -h with its usage, at once, and does
# nothing else: no package install, no build, no server, no folder or file made. Each runs from a
# scratch copy of tools/ with throw-away home, XDG and temporary folders, and with a PATH whose
# package, build, display and TLS programs are stand-ins that note each call and fail.
#   ScriptHelpTest.sh <repository>
set -euo pipefail
repository="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

tree="$scratch/tree"
calls="$scratch/calls"
mkdir -p "$tree/tools" "$scratch/bin" "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/tmp"
cp "$repository"/tools/*.sh "$tree/tools/"
for program in apt-get apt sudo dpkg dpkg-query cmake ninja ctest make xvfb-run Xvfb xwininfo openssl \
    clang-format-16 git setsid; do
    printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\nexit 1\n' "$program" "$calls" >"$scratch/bin/$program"
    chmod +x "$scratch/bin/$program"
done
export PATH="$scratch/bin:$PATH" HOME="$scratch/home" TMPDIR="$scratch/tmp"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
unset SKYLOFTBALL_SERVER
# Everything in the scratch folder but the notes of the stand-ins, to see that nothing was made.
listing() { (cd "$scratch" && find . -path ./calls -prune -o -print | sort); }
before="$(listing)"

for script in run-game.sh run-tests.sh run-benchmarks.sh local-server.sh install-deps.sh make-screenshots.sh \
    check-style.sh check-run-command.sh; do
    for option in --help -h; do
        rm -f "$calls"
        start="$(date +%s%N)"
        status=0
        # The bound only ends a script that went on to work; a script that answers takes milliseconds.
        output="$(cd "$scratch" && timeout 20 bash "$tree/tools/$script" "$option" 2>&1)" || status=$?
        elapsed_ms=$((($(date +%s%N) - start) / 1000000))
        [ "$status" -eq 0 ] || fail "$script $option ended with status $status: $output"
        head -n 1 <<<"$output" | grep -q "^Usage: tools/$script" ||
            fail "$script $option printed no usage first: $output"
        grep -qF -- "--help" <<<"$output" || fail "$script $option does not list --help: $output"
        [ ! -e "$calls" ] || fail "$script $option ran: $(cat "$calls")"
        [ "$(listing)" = "$before" ] ||
            fail "$script $option made: $(diff <(echo "$before") <(listing) | sed -n 's/^> //p' | tr '\n' ' ')"
        [ "$elapsed_ms" -lt 1000 ] || fail "$script $option took $elapsed_ms ms"
    done
done
echo "every script's --help and -h: usage printed, nothing run or made"
