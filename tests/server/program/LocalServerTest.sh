#!/usr/bin/env bash
# tools/local-server.sh: the first call makes the deployment and starts the server, a second call
# finds it answering and starts nothing, and the pid file names the running server.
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

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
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

kill -TERM "$pid"
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the server did not end on SIGTERM"
pid=""
grep -q "stopped" "$data/server.log" || fail "no stop line in the log"
echo "local-server.sh: ok"
