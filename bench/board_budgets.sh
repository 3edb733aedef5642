#!/usr/bin/env bash
# The world board's budgets, measured (never asserted): prints each figure beside its budget
# and the machine's core count.
#  - verification: frames of play a second for one worker, and the time of a 10-minute session
#    (budget: at least 50,000 frames/s; a 10-minute session in under 0.25 s);
#  - POST /api/runs of one-minute sessions with 8 concurrent clients on 4 workers (wrk): p99
#    (budget: under 50 ms);
#  - GET /api/board with 10,000 runs stored, 10 connections (wrk): p99 and requests a second
#    (budget: under 5 ms, at least 5,000 a second);
#  - the server's peak resident memory over all of it (budget: under 64 MB).
# The server runs on SQLite in a scratch folder, with no limit on how often one address asks.
# BUILD=dir picks the build (default build); SECONDS_EACH=N the length of each wrk run (10).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-$root/build}
seconds=${SECONDS_EACH:-10}
for tool in wrk sqlite3 curl; do
    command -v "$tool" >/dev/null || { echo "board_budgets: $tool is needed (apt-get install $tool)" >&2; exit 1; }
done
[ -x "$build/najcas-board" ] && [ -x "$build/najcas_board_verify_bench" ] ||
    { echo "board_budgets: build najcas-board and najcas_board_verify_bench in $build" >&2; exit 1; }

scratch=$(mktemp -d /tmp/najcas-board-bench.XXXXXX)
pid=""
finish() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$scratch"
}
trap finish EXIT

echo "board budgets on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))"

# A session cut from the autoplayer's eight games: its keys before tick T, ending at T.
cut_session() {  # ticks
    awk -v t="$1" '$1 == "key" && $2 >= t { next } $1 == "end" { next } { print }
        END { print "end " t }' bench/long.demo
}

# ---- verification ----------------------------------------------------------------------------
cut_session 10980 >"$scratch/ten.demo"  # 10 minutes of the clock
"$build/najcas_board_verify_bench" "$scratch/ten.demo" 5 | sed 's/^/  10-minute session: /'
"$build/najcas_board_verify_bench" bench/long.demo 5 | sed 's/^/  eight games: /'

# ---- the server ------------------------------------------------------------------------------
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/najcas-board" --listen "127.0.0.1:$port" --db "sqlite:$scratch/bench.sqlite" --workers 4 \
    --posts-per-minute 0 --reads-per-minute 0 >"$scratch/server.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do grep -q listening "$scratch/server.log" && break; sleep 0.1; done
url="http://127.0.0.1:$port"

# One-minute sessions: the autoplayer's first game with its keys up to tick 1092, after which
# the next ball ends it at 0:59.7; the session ends at tick 1150 (bench/board_post.lua makes
# each request's own).
cut_session 1092 | grep -v -e '^end' -e '^#' | sed 's/^record .*/record RECORD/' >"$scratch/minute.head"
post() {  # name prefix, names per thread, wrk's options...
    local prefix=$1 names=$2
    shift 2
    BOARD_SESSION_HEAD=$scratch/minute.head BOARD_NAME_PREFIX=$prefix BOARD_NAMES=$names \
        BOARD_SALT=$((RANDOM % 32000 + 1)) wrk "$@" -s bench/board_post.lua "$url"
}
p99() { awk '$1 == "99%" { print $2 }' "$1"; }
stored() { sqlite3 "$scratch/bench.sqlite" 'SELECT COUNT(*) FROM runs'; }

echo "  POST /api/runs, one-minute sessions, 8 clients, 4 workers, ${seconds} s:"
post p 4 -t8 -c8 -d"${seconds}s" --latency >"$scratch/post.txt"
grep -E "requests in|Requests/sec|Non-2xx" "$scratch/post.txt" | sed 's/^/    /'
echo "    p99 $(p99 "$scratch/post.txt") (budget: under 50 ms)"

# Up to 10,000 runs, each of its own name, so that the board has as many entries.
for _ in $(seq 1 40); do
    [ "$(stored)" -ge 10000 ] && break
    post "f$RANDOM-" 1000000 -t8 -c8 -d5s >/dev/null
done
echo "  GET /api/board with $(stored) runs stored, 10 connections, ${seconds} s:"
wrk -t4 -c10 -d"${seconds}s" --latency "$url/api/board" >"$scratch/get.txt"
grep -E "Requests/sec|Non-2xx" "$scratch/get.txt" | sed 's/^/    /'
echo "    p99 $(p99 "$scratch/get.txt") (budget: under 5 ms, at least 5,000 requests/s)"
wrk -t4 -c10 -d"${seconds}s" --latency "$url/api/board?limit=100" >"$scratch/get100.txt"
echo "    limit=100: $(grep Requests/sec "$scratch/get100.txt" | awk '{print $2}') requests/s, p99 $(p99 "$scratch/get100.txt")"

echo "  peak memory of the server: $(awk '/VmHWM/ { printf "%.1f MB", $2 / 1024 }' /proc/$pid/status) (budget: under 64 MB)"
