#!/usr/bin/env bash
# The world board against real faults, on both engines:
#  - the API's tables (najcas_board_tests) on a PostgreSQL 15 server of the test's own: a cluster
#    made in a scratch folder with initdb and pg_ctl (as the postgres user when run as root);
#  - SQLite: eight submitters, the server killed with SIGKILL among them; after a restart every
#    run it acknowledged is there with its time, and the database is whole;
#  - SQLite on a full disk (a small tmpfs, when this user may mount one): 503 with Retry-After,
#    no crash, reads still answered, nothing acknowledged lost, nothing half-written, and runs
#    taken again once there is room;
#  - PostgreSQL: two najcas-board processes on one database, eight submitters sending to both,
#    one killed with SIGKILL mid-load: every run either acknowledged is on the other's board;
#  - PostgreSQL restarted (stopped at once, as by a crash) while the board serves: 503 meanwhile,
#    then runs taken again, nothing acknowledged lost.
# BUILD=dir picks the build (default build). On failure (or with BOARD_KEEP=1) the scratch folder
# with the servers' logs is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-$root/build}
board=$build/najcas-board
tests=$build/najcas_board_tests
load() { python3 "$root/tests/board/load.py" "$@"; }

if [ ! -x "$board" ] || [ ! -x "$tests" ]; then
    echo "run_board: skipped: $board is not built (its libraries are missing; ./dev test installs them)"
    exit 0
fi
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$pgbin" ] || [ ! -x "$pgbin/initdb" ]; then
    echo "run_board: PostgreSQL's server is not installed (./dev test installs postgresql)" >&2
    exit 1
fi

scratch=$(mktemp -d /tmp/najcas-board.XXXXXX)
chmod 755 "$scratch"
pids=()
pg_running=0
mounted=""
as_pg=()
[ "$(id -u)" -eq 0 ] && as_pg=(runuser -u postgres --)
finish() {
    local status=$?
    local p
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    if [ "$pg_running" = 1 ]; then
        "${as_pg[@]}" "$pgbin/pg_ctl" -D "$scratch/pg" -m immediate stop >/dev/null 2>&1 || true
    fi
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null || true
    if [ "$status" -ne 0 ] || [ "${BOARD_KEEP:-0}" = 1 ]; then
        echo "run_board: scratch kept in $scratch"
    else
        rm -rf "$scratch"
    fi
}
trap finish EXIT
fail() {
    echo "run_board: FAILED: $*" >&2
    exit 1
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Starts najcas-board on a free port with the database $1, logging to $2; sets $url and $pid.
start_board() {
    local port
    port=$(free_port)
    "$board" --listen "127.0.0.1:$port" --db "$1" --workers 4 --posts-per-minute 0 \
        --reads-per-minute 0 >"$2" 2>&1 &
    pid=$!
    pids+=("$pid")
    url="http://127.0.0.1:$port"
    local i
    for i in $(seq 1 300); do
        grep -q "listening on" "$2" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || fail "najcas-board did not start: $(cat "$2")"
        sleep 0.1
    done
    fail "najcas-board did not start within 30 s: $(cat "$2")"
}

# Waits until the file $1 lists at least $2 acknowledged runs.
wait_acked() {
    local i
    for i in $(seq 1 600); do
        [ "$(load count --acked "$1")" -ge "$2" ] && return 0
        sleep 0.05
    done
    fail "fewer than $2 runs acknowledged in 30 s"
}

http_status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }

# ---- SQLite: SIGKILL among eight submitters --------------------------------------------------
echo "== SQLite: the server killed with SIGKILL among eight submitters"
db="sqlite:$scratch/kill.sqlite"
start_board "$db" "$scratch/kill1.log"
load submit --url "$url" --threads 8 --seconds 8 --acked "$scratch/kill.acked" --phase 1 \
    >"$scratch/kill.submit" &
submitter=$!
wait_acked "$scratch/kill.acked" 40
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
wait "$submitter"
echo "   answers: $(cat "$scratch/kill.submit")"
start_board "$db" "$scratch/kill2.log"
load check --url "$url" --acked "$scratch/kill.acked" | sed 's/^/   /'
kill "$pid"
wait "$pid" || fail "najcas-board did not stop cleanly on SIGTERM"
[ "$(sqlite3 "$scratch/kill.sqlite" 'PRAGMA integrity_check')" = ok ] ||
    fail "the database is damaged after SIGKILL"

# ---- SQLite: a full disk ---------------------------------------------------------------------
echo "== SQLite: a full disk"
mkdir -p "$scratch/small"
if mount -t tmpfs -o size=4m tmpfs "$scratch/small" 2>/dev/null; then
    mounted=$scratch/small
    start_board "sqlite:$scratch/small/full.sqlite" "$scratch/full.log"
    # All but a little of the room taken.
    avail=$(df --output=avail -B1 "$scratch/small" | tail -1)
    head -c $((avail - 300 * 1024)) /dev/zero >"$scratch/small/filler" 2>/dev/null || true
    load submit --url "$url" --threads 4 --seconds 3 --acked "$scratch/full.acked" --phase 2 \
        >"$scratch/full.submit"
    echo "   answers: $(cat "$scratch/full.submit")"
    grep -q "503:" "$scratch/full.submit" || fail "a full disk did not give 503"
    grep -q "500:" "$scratch/full.submit" && fail "a full disk gave 500"
    kill -0 "$pid" || fail "najcas-board died on a full disk"
    [ "$(http_status "$url/api/board")" = 200 ] || fail "the board did not answer on a full disk"
    load check --url "$url" --acked "$scratch/full.acked" | sed 's/^/   /'
    rm "$scratch/small/filler"
    load submit --url "$url" --threads 1 --seconds 1 --acked "$scratch/full2.acked" --phase 3 \
        >"$scratch/full2.submit"
    grep -q "201:" "$scratch/full2.submit" || fail "no run was taken once there was room again"
    kill "$pid"
    wait "$pid" || true
    [ "$(sqlite3 "$scratch/small/full.sqlite" 'PRAGMA integrity_check')" = ok ] ||
        fail "the database is damaged after the full disk"
    load count --acked "$scratch/full.acked" >/dev/null
    umount "$scratch/small"
    mounted=""
else
    echo "   skipped: this user cannot mount a tmpfs"
fi

# ---- PostgreSQL ------------------------------------------------------------------------------
echo "== PostgreSQL: a cluster of the test's own"
pgport=$(free_port)
mkdir -p "$scratch/pg"
[ "$(id -u)" -eq 0 ] && chown postgres "$scratch/pg"
"${as_pg[@]}" "$pgbin/initdb" -D "$scratch/pg" -A trust -U postgres >"$scratch/initdb.log" 2>&1 ||
    fail "initdb: $(tail -5 "$scratch/initdb.log")"
pg_start() {
    "${as_pg[@]}" "$pgbin/pg_ctl" -D "$scratch/pg" -l "$scratch/pg/server.log" \
        -o "-p $pgport -k $scratch/pg -c listen_addresses=127.0.0.1" -w start >/dev/null ||
        fail "PostgreSQL did not start: $(tail -5 "$scratch/pg/server.log")"
    pg_running=1
}
pg_start
"${as_pg[@]}" "$pgbin/createdb" -h 127.0.0.1 -p "$pgport" -U postgres board
"${as_pg[@]}" "$pgbin/createdb" -h 127.0.0.1 -p "$pgport" -U postgres tables
pg="postgresql://postgres@127.0.0.1:$pgport/board"

echo "== PostgreSQL: the API's tables"
NAJCAS_BOARD_TEST_PG="postgresql://postgres@127.0.0.1:$pgport/tables" "$tests" \
    --gtest_filter='Engines/*' --gtest_brief=1 >"$scratch/tables.log" 2>&1 ||
    fail "the API's tables on PostgreSQL: $(tail -30 "$scratch/tables.log")"
grep -q "postgresql" <(NAJCAS_BOARD_TEST_PG=x "$tests" --gtest_list_tests) ||
    fail "the tables did not run on PostgreSQL"
tail -1 "$scratch/tables.log" | sed 's/^/   /'

echo "== PostgreSQL: two servers on one database, one killed with SIGKILL mid-load"
start_board "$pg" "$scratch/a.log"
pid_a=$pid url_a=$url
start_board "$pg" "$scratch/b.log"
pid_b=$pid url_b=$url
load submit --url "$url_a,$url_b" --threads 8 --seconds 8 --acked "$scratch/two.acked" \
    --phase 4 >"$scratch/two.submit" &
submitter=$!
wait_acked "$scratch/two.acked" 40
kill -9 "$pid_a"
wait "$pid_a" 2>/dev/null || true
wait "$submitter"
echo "   answers: $(cat "$scratch/two.submit")"
load check --url "$url_b" --acked "$scratch/two.acked" | sed 's/^/   /'

echo "== PostgreSQL: restarted while the board serves"
load submit --url "$url_b" --threads 4 --seconds 12 --acked "$scratch/restart.acked" \
    --phase 5 >"$scratch/restart.submit" &
submitter=$!
wait_acked "$scratch/restart.acked" 20
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$scratch/pg" -m immediate stop >/dev/null
pg_running=0
# While it is down the board says so, and keeps answering.
status=$(http_status -X POST -H 'Content-Type: application/json' \
    --data '{"name":"down","key":"0123456789abcdef0","demo":"najcas-demo 1\nstart 11:00:00\nkey 20 a\nend 600\n"}' \
    "$url_b/api/runs")
[ "$status" = 503 ] || fail "with PostgreSQL down a run gave $status, not 503"
[ "$(http_status "$url_b/api/daily")" = 200 ] || fail "the board stopped answering"
before=$(load count --acked "$scratch/restart.acked")
sleep 1
pg_start
wait_acked "$scratch/restart.acked" $((before + 10))
wait "$submitter"
echo "   answers: $(cat "$scratch/restart.submit")"
grep -q "503:" "$scratch/restart.submit" || fail "no 503 while PostgreSQL was down"
grep -Eq "(^| )500:" "$scratch/restart.submit" && fail "the restart gave 500"
load check --url "$url_b" --acked "$scratch/restart.acked" | sed 's/^/   /'
load check --url "$url_b" --acked "$scratch/two.acked" >/dev/null
kill "$pid_b"
wait "$pid_b" || fail "najcas-board did not stop cleanly on SIGTERM"

echo "run_board: all passed"
