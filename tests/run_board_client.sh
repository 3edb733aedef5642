#!/usr/bin/env bash
# The page's board client (web/board.js) in node against real najcas-board servers on SQLite:
# one without rate limits, one that takes a post a minute after its burst (for the 429). The
# scores the board gives are checked against the program's own headless replay.
# BUILD=dir picks the build (default build). On failure (or with BOARD_KEEP=1) the scratch folder
# with the servers' logs is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-$root/build}
board=$build/najcas-board
najcas=$build/najcas

if [ ! -x "$board" ]; then
    echo "run_board_client: skipped: $board is not built (its libraries are missing; ./dev test installs them)"
    exit 0
fi
if [ ! -x "$najcas" ]; then
    echo "run_board_client: $najcas is not built" >&2
    exit 1
fi
if ! command -v node >/dev/null 2>&1; then
    echo "run_board_client: node is not installed (./dev test installs nodejs)" >&2
    exit 1
fi

scratch=$(mktemp -d /tmp/najcas-board-client.XXXXXX)
pids=()
finish() {
    local status=$?
    local p
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    if [ "$status" -ne 0 ] || [ "${BOARD_KEEP:-0}" = 1 ]; then
        echo "run_board_client: scratch kept in $scratch"
    else
        rm -rf "$scratch"
    fi
}
trap finish EXIT
fail() {
    echo "run_board_client: FAILED: $*" >&2
    exit 1
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Starts najcas-board on a free port with its own SQLite file, logging to $1.log, with the
# further options given; sets $url and $pid once it listens.
start_board() {
    local name=$1
    shift
    local port
    port=$(free_port)
    "$board" --listen "127.0.0.1:$port" --db "sqlite:$scratch/$name.sqlite" --workers 2 "$@" \
        >"$scratch/$name.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    url="http://127.0.0.1:$port"
    local i
    for i in $(seq 1 300); do
        grep -q "listening on" "$scratch/$name.log" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || fail "najcas-board did not start: $(cat "$scratch/$name.log")"
        sleep 0.1
    done
    fail "najcas-board did not start within 30 s: $(cat "$scratch/$name.log")"
}

start_board open --posts-per-minute 0 --reads-per-minute 0
open_url=$url
open_pid=$pid
start_board strict --posts-per-minute 1 --reads-per-minute 0
strict_url=$url
strict_pid=$pid

echo "== the board client in node $(node --version), against $open_url and $strict_url"
BOARD_URL=$open_url STRICT_BOARD_URL=$strict_url NAJCAS=$najcas \
    node --test "$root/tests/web/board_client.test.js" || fail "the board client's tests"

for p in "$open_pid" "$strict_pid"; do
    kill "$p"
    wait "$p" || fail "najcas-board did not stop cleanly on SIGTERM"
done
pids=()
echo "run_board_client: all passed"
