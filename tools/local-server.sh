#!/usr/bin/env bash
# Starts a local skyloftball-server for the game and for tests, and returns once it answers TLS.
#   tools/local-server.sh [--data DIR] [--port N] [--listen ADDRESS] [more serve options...]
#   tools/local-server.sh stop [--data DIR]   ends the server this script started there
# Makes the deployment (init) when the data folder has no PKI yet; starts `serve` in the
# background, with its pid in DIR/server.pid and its log in DIR/server.log, unless something
# already answers TLS on the port; then waits until the port answers a handshake checked against
# DIR/pki/ca.pem. With --listen the server listens there (0.0.0.0 or :: for every interface,
# checked on loopback), and a new deployment's certificate names that address. SKYLOFTBALL_SERVER
# names the program to run (default: the normal build's, built first when missing).
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/local-server.sh [--data DIR] [--port N] [more serve options...]
       tools/local-server.sh stop [--data DIR]
Starts a local skyloftball-server in the background (making its deployment in DIR on first use)
and returns once it answers TLS; `stop` ends the server this script started there.
  --data DIR   the server's data folder (default: $XDG_DATA_HOME/skyloftball-server)
  --port N     the web service's port (default 11443)
  --help, -h   print this help and do nothing else
SKYLOFTBALL_SERVER names the program to run (default: the normal build's, built when missing).
EOF
}
for argument in "$@"; do
    case "$argument" in --help | -h) usage; exit 0 ;; esac
done

cd "$(dirname "$0")/.."

data="${XDG_DATA_HOME:-$HOME/.local/share}/skyloftball-server"
port=11443
listen=127.0.0.1
serve_options=()
stop=false
if [ "${1:-}" = stop ]; then
    stop=true
    shift
fi
while [ $# -gt 0 ]; do
    case "$1" in
        --data) data="$2"; shift 2 ;;
        --port) port="$2"; serve_options+=(--port "$2"); shift 2 ;;
        --listen) listen="$2"; serve_options+=(--listen "$2"); shift 2 ;;
        *) serve_options+=("$1"); shift ;;
    esac
done

if [ "$stop" = true ]; then
    pidfile="$data/server.pid"
    if [ ! -f "$pidfile" ] || ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
        rm -f "$pidfile"
        echo "no skyloftball-server of this script runs for $data" >&2
        exit 0
    fi
    pid="$(cat "$pidfile")"
    kill "$pid"
    # It finishes the requests in hand first.
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "skyloftball-server $pid did not end within 10 s" >&2
        exit 1
    fi
    rm -f "$pidfile"
    echo "skyloftball-server $pid stopped" >&2
    exit 0
fi

server="${SKYLOFTBALL_SERVER:-}"
if [ -z "$server" ]; then
    server="build/server/skyloftball-server"
    if [ ! -x "$server" ]; then
        source tools/build-config.sh
        zid_build normal skyloftball-server >&2
    fi
fi

# Where the server is checked: every interface is reached on the loopback address of its family.
case "$listen" in
    0.0.0.0) probe=127.0.0.1 ;;
    ::) probe=::1 ;;
    *) probe="$listen" ;;
esac
where="$probe:$port"
case "$probe" in *:*) where="[$probe]:$port" ;; esac

answers_tls() {
    timeout 3 openssl s_client -connect "$where" -CAfile "$data/pki/ca.pem" -verify_return_error \
        -verify_ip "$probe" </dev/null >/dev/null 2>&1
}

if [ ! -f "$data/pki/ca.pem" ]; then
    hosts=()
    [ "$probe" = 127.0.0.1 ] || hosts=(--host "$probe")
    "$server" --data "$data" init "${hosts[@]}" >&2
fi

if answers_tls; then
    echo "skyloftball-server already answers on $where" >&2
    exit 0
fi

# Its own session, so that ending the game (or a terminal's interrupt) leaves it running.
setsid "$server" --data "$data" serve "${serve_options[@]}" >>"$data/server.log" 2>&1 </dev/null &
pid=$!
echo "$pid" >"$data/server.pid"

for _ in $(seq 1 100); do
    if answers_tls; then
        echo "skyloftball-server $pid answers on $where (log: $data/server.log)" >&2
        exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "skyloftball-server ended at start; the end of $data/server.log:" >&2
        tail -n 20 "$data/server.log" >&2
        exit 1
    fi
    sleep 0.2
done
echo "skyloftball-server $pid did not answer on $where within 20 s" >&2
exit 1
