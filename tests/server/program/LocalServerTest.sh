#!/usr/bin/env bash
# tools/local-server.sh: the first call makes the deployment and starts the server, a second call
# finds it answering and starts nothing, the pid file names the running server, and `stop` ends
# it (and says so when nothing runs).
#   LocalServerTest.sh <repository> <skyloftball-server program>
set -euo pipefail
repository="$1"
export SKYLOFTBALL_SERVER="$2"
scratch="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A free port below the kernel's ephemeral range, where no connection's local end can take it
# before the server binds it (as tests/server/support/ServerProgram.hpp picks them).
port="$(python3 - <<'EOF'
import os, socket
low, high = map(int, open("/proc/sys/net/ipv4/ip_local_port_range").read().split())
first, last = (10000, low - 1) if low > 12000 else (high + 1, 65535)
span = last - first + 1
for i in range(span):
    port = first + (os.getpid() * 7919 + i) % span
    try:
        for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
            with socket.socket(socket.AF_INET, kind) as s:
                s.bind(("0.0.0.0", port))
    except OSError:
        continue
    print(port)
    break
EOF
)"
[ -n "$port" ] || fail "no free port"
data="$scratch/data"

"$repository/tools/local-server.sh" --data "$data" --port "$port" --match-port 0 2>"$scratch/first.err" || fail "first start: $(cat "$scratch/first.err")"
[ -f "$data/pki/ca.pem" ] || fail "no PKI made"
pid="$(cat "$data/server.pid")"
kill -0 "$pid" || fail "the pid file names no running server"
grep -q "answers on 127.0.0.1:$port" "$scratch/first.err" || fail "no start line: $(cat "$scratch/first.err")"
[ "$(stat -c %a "$data")" = 700 ] || fail "data folder mode $(stat -c %a "$data")"

"$repository/tools/local-server.sh" --data "$data" --port "$port" --match-port 0 2>"$scratch/second.err" || fail "second call failed"
grep -q "already answers" "$scratch/second.err" || fail "second call started another server: $(cat "$scratch/second.err")"
[ "$(cat "$data/server.pid")" = "$pid" ] || fail "the pid file changed"
[ "$(grep -c "serving https" "$data/server.log")" = 1 ] || fail "more than one server started"

[ "$(ps -o sid= -p "$pid" | tr -d ' ')" = "$pid" ] || fail "the server shares a session with its starter"

"$repository/tools/local-server.sh" stop --data "$data" 2>"$scratch/stop.err" || fail "stop failed: $(cat "$scratch/stop.err")"
kill -0 "$pid" 2>/dev/null && fail "the server still runs after stop"
pid=""
grep -q "stopped" "$data/server.log" || fail "no stop line in the log"
[ ! -e "$data/server.pid" ] || fail "the pid file stays after stop"
"$repository/tools/local-server.sh" stop --data "$data" 2>"$scratch/again.err" || fail "a second stop failed"
grep -q "no skyloftball-server" "$scratch/again.err" || fail "a second stop said: $(cat "$scratch/again.err")"
# Another address: a new deployment's certificate names it, the check reaches it there.
other="$scratch/other"
"$repository/tools/local-server.sh" --data "$other" --port "$port" --match-port 0 --listen 127.0.0.2 \
    2>"$scratch/other.err" || fail "start on 127.0.0.2: $(cat "$scratch/other.err")"
pid="$(cat "$other/server.pid")"
grep -q "answers on 127.0.0.2:$port" "$scratch/other.err" || fail "no start line: $(cat "$scratch/other.err")"
grep -q "serving https://127.0.0.2:$port" "$other/server.log" || fail "not on 127.0.0.2: $(cat "$other/server.log")"
"$repository/tools/local-server.sh" stop --data "$other" 2>/dev/null || fail "stop on 127.0.0.2 failed"
pid=""
echo "local-server.sh: ok"
