#!/usr/bin/env bash
# The program's side of the world board, against a real najcas-board on SQLite:
#  - --submit of a recorded session gives the score the headless replay gives (its longest game
#    that ended by a hit) and its places; the key is made once, mode 0600, never printed, and the
#    same session sent again is the same run;
#  - a name held by another key is refused with its words and status 1; so is a session the
#    board cannot rank; a malformed file is refused before anything is sent (status 2);
#  - --watch ID --headless --trace gives the trace of the board's demo played as --play plays it;
#  - the board unreachable: --submit and --watch say so (status 1), the demo is as it was;
#  - a --record session in the window (Xvfb, real key events) with a board has its ticket in its
#    demo's comments, replays exactly as without it, and is live on the board; with the board
#    unreachable it plays and records as ever, with a note.
# BUILD=dir picks the build (default build). On failure (or with BOARD_KEEP=1) the scratch folder
# is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-$root/build}
board=$build/najcas-board
najcas=$build/najcas
autoplay=$build/najcas_autoplay

if [ ! -x "$board" ]; then
    echo "run_board_program: skipped: $board is not built (its libraries are missing; ./dev test installs them)"
    exit 0
fi
for program in "$najcas" "$autoplay"; do
    [ -x "$program" ] || {
        echo "run_board_program: $program is not built" >&2
        exit 1
    }
done

work=$(mktemp -d /tmp/najcas-board-program.XXXXXX)
failures=0
pids=()
xvfb=
wm=
pid=
finish() {
    local status=$?
    local p
    for p in ${pids[@]+"${pids[@]}"}; do kill -9 "$p" 2>/dev/null || true; done
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    if [ "$status" -ne 0 ] || [ "$failures" -ne 0 ] || [ "${BOARD_KEEP:-0}" = 1 ]; then
        echo "run_board_program: scratch kept in $work"
    else
        rm -rf "$work"
    fi
}
trap finish EXIT
fail() {
    echo "run_board_program: FAILED: $*" >&2
    failures=$((failures + 1))
    exit 1
}
say() { echo "run_board_program: $*"; }
source "$root/tests/e2e/desktop.sh"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

port=$(free_port)
url="http://127.0.0.1:$port/"
db="$work/board.sqlite"
"$board" --listen "127.0.0.1:$port" --db "sqlite:$db" --workers 2 --posts-per-minute 0 \
    --reads-per-minute 0 >"$work/board.log" 2>&1 &
pids+=($!)
board_pid=$!
listening() { grep -q "listening on" "$work/board.log"; }
wait_until "$patience" listening || fail "najcas-board did not start: $(cat "$work/board.log")"

# Each player a data folder of their own (where the key is kept); no settings file.
export XDG_CONFIG_HOME=$work/config
player() {  # name of the player's folder, najcas arguments...
    local who=$1
    shift
    XDG_DATA_HOME=$work/$who "$najcas" "$@"
}

# ---- --submit: the score is the replay's ------------------------------------------------------
echo "== --submit: the board's score is the headless replay's"
"$autoplay" --start 300000 --games 3 --seed 11 --max-ticks 6000 >"$work/three.demo"
"$najcas" --play "$work/three.demo" --headless >"$work/three.replay"
# The longest game, as the game shows it: "game N: M:SS.S ...".
best=$(sed -n 's/^game [0-9]*: \([0-9]*\):\([0-9]*\)\.\([0-9]\).*/\1 \2 \3/p' "$work/three.replay" |
    awk '{ t = $1 * 600 + $2 * 10 + $3; if (t > best) { best = t; shown = sprintf("%d:%02d.%d", $1, $2, $3) } }
         END { print best, shown }')
read -r best_tenths best_shown <<<"$best"
[ -n "$best_tenths" ] || fail "the replay gave no game: $(cat "$work/three.replay")"
cp "$work/three.demo" "$work/three.before"
player ana --submit "$work/three.demo" --name "Ana" --board "$url" >"$work/submit.out" 2>"$work/submit.err" ||
    fail "--submit: status $?: $(cat "$work/submit.err")"
grep -qxF "score $best_shown ($best_tenths tenths)" "$work/submit.out" ||
    fail "--submit said $(cat "$work/submit.out"), the replay's best is $best_shown"
grep -qxF "all time: rank 1" "$work/submit.out" || fail "--submit's rank: $(cat "$work/submit.out")"
grep -qxF "played live: no (no ticket)" "$work/submit.out" ||
    fail "--submit of a session without a ticket: $(cat "$work/submit.out")"
cmp -s "$work/three.demo" "$work/three.before" || fail "--submit changed the demo"
id=$(sed -n 's/.* as run \([0-9]*\)\.$/\1/p' "$work/submit.out")
[ -n "$id" ] || fail "--submit did not say the run's number: $(cat "$work/submit.out")"
keys=("$work"/ana/najcas/board-keys/*)
[ ${#keys[@]} -eq 1 ] && [ -f "${keys[0]}" ] || fail "no single key file: ${keys[*]}"
[ "$(stat -c %a "${keys[0]}")" = 600 ] || fail "the key file's mode is $(stat -c %a "${keys[0]}")"
[ "$(stat -c %a "$work/ana/najcas/board-keys")" = 700 ] || fail "the keys' folder is not 0700"
key=$(cat "${keys[0]}")
[[ $key =~ ^[0-9a-f]{48}$ ]] || fail "the key is not 48 hex digits"
if grep -qF "$key" "$work/submit.out" "$work/submit.err"; then fail "the key was printed"; fi
say "score $best_shown ($best_tenths tenths), as the replay's; the key kept with mode 0600, not printed"

# The same session again is the same run; the key is the one made before.
player ana --submit "$work/three.demo" --name "Ana" --board "$url" >"$work/again.out" 2>&1 ||
    fail "--submit again: $(cat "$work/again.out")"
grep -q "on the board already, as Ana's run $id\." "$work/again.out" ||
    fail "the same session again: $(cat "$work/again.out")"
[ "$(cat "${keys[0]}")" = "$key" ] || fail "the key changed"
# The settings file's board is the one asked when the command line names none.
mkdir -p "$XDG_CONFIG_HOME/najcas"
echo "board = $url" >"$XDG_CONFIG_HOME/najcas/najcas.conf"
player ana --submit "$work/three.demo" --name "Ana" >"$work/settings.out" 2>&1 ||
    fail "--submit to the settings file's board: $(cat "$work/settings.out")"
grep -q "on the board already, as Ana's run $id\." "$work/settings.out" ||
    fail "--submit to the settings file's board: $(cat "$work/settings.out")"
rm "$XDG_CONFIG_HOME/najcas/najcas.conf"
# The board holds the name for that key: a second session under it, in another case, is taken.
"$autoplay" --start 310000 --games 1 --seed 12 --max-ticks 3000 >"$work/one.demo"
player ana --submit "$work/one.demo" --name "ANA" --board "$url" >"$work/second.out" 2>&1 ||
    fail "a second session of the name's key: $(cat "$work/second.out")"

# ---- refusals ---------------------------------------------------------------------------------
echo "== refusals in plain words, with their status"
refused() {  # what, expected status, expected words, najcas arguments...
    local what=$1 want=$2 words=$3 status=0
    shift 3
    player "${who:-bob}" "$@" >"$work/refused.out" 2>"$work/refused.err" || status=$?
    [ "$status" -eq "$want" ] || fail "$what: status $status, not $want: $(cat "$work/refused.err")"
    grep -qF -- "$words" "$work/refused.err" || fail "$what: said $(cat "$work/refused.err")"
    [ ! -s "$work/refused.out" ] || fail "$what: printed $(cat "$work/refused.out")"
    say "$what: $(head -1 "$work/refused.err")"
}
"$autoplay" --start 320000 --games 1 --seed 13 --max-ticks 3000 >"$work/bob.demo"
refused "a held name" 1 "the name 'ana' is held by another player's key; choose another name" \
    --submit "$work/bob.demo" --name "ana" --board "$url"
printf 'najcas-demo 1\nstart 10:00:00\nrecord none\nkey 30 esc\nend 100\n' >"$work/quit.demo"
refused "no game ended by a hit" 1 "no game of the session ended by a hit" \
    --submit "$work/quit.demo" --name "Bob" --board "$url"
printf 'najcas-demo 1\nstart 10:00:00\nrecord none\nkey 30 nokey\nend 100\n' >"$work/bad.demo"
refused "a malformed demo" 2 "bad.demo:4" --submit "$work/bad.demo" --name "Bob" --board "$url"
printf 'najcas-demo 1\nstart 10:00:00\nrecord none\nkey 30 a\n' >"$work/open.demo"
refused "a demo without its end" 2 "no 'end' line" --submit "$work/open.demo" --name "Bob" \
    --board "$url"
refused "a bad name" 1 "the name may hold only" --submit "$work/bob.demo" --name "<b>" --board "$url"
refused "no board" 2 "--submit needs a board" --submit "$work/bob.demo" --name "Bob"
refused "no board for a headless run" 2 "--watch needs a board: give --board URL (a headless run reads no settings file)" \
    --watch 1 --headless
refused "no board's address" 2 "is not a board's address" --submit "$work/bob.demo" --name "Bob" \
    --board "ftp://127.0.0.1/"
refused "no such run" 1 "there is no run 999999 on the board" --watch 999999 --headless \
    --board "$url"

# ---- --watch ----------------------------------------------------------------------------------
echo "== --watch ID --headless --trace: the trace of the board's demo"
curl -sf "${url}api/runs/$id" >"$work/run.json" || fail "GET api/runs/$id failed"
python3 -c 'import json,sys; sys.stdout.write(json.load(open(sys.argv[1]))["demo"])' "$work/run.json" \
    >"$work/board.demo"
"$najcas" --play "$work/board.demo" --headless --trace "$work/board.jsonl" >"$work/board.out"
"$najcas" --watch "$id" --board "$url" --headless --trace "$work/watch.jsonl" >"$work/watch.out" ||
    fail "--watch $id: status $?"
cmp -s "$work/board.jsonl" "$work/watch.jsonl" || fail "--watch's trace is not the board's demo's"
cmp -s "$work/board.out" "$work/watch.out" || fail "--watch printed $(cat "$work/watch.out")"
say "--watch $id: the trace of the board's demo ($(wc -l <"$work/watch.jsonl") lines)"

# ---- the board unreachable --------------------------------------------------------------------
echo "== the board unreachable"
gone="http://127.0.0.1:$(free_port)/"
cp "$work/bob.demo" "$work/bob.before"
refused "--submit to no board" 1 "cannot connect" --submit "$work/bob.demo" --name "Bob" \
    --board "$gone"
cmp -s "$work/bob.demo" "$work/bob.before" || fail "--submit to no board changed the demo"
refused "--watch of no board" 1 "cannot connect" --watch 1 --headless --board "$gone"

# ---- --record in the window, with a board -----------------------------------------------------
for tool in Xvfb openbox xdotool xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        say "SKIPPED --record in the window: $tool is not installed (./dev test installs it)"
        [ "$failures" -eq 0 ] && exit 0
        exit 1
    fi
done
echo "== --record with a board: its ticket kept, the session live on the board"
start_xvfb 800x600
export SDL_AUDIODRIVER=dummy
openbox >"$work/openbox.log" 2>&1 &
wm=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until "$patience" wm_ready || fail "openbox did not start: $(cat "$work/openbox.log")"

# A session in the window: a key starts a game, the face is never steered, a ball ends the game
# (its best time written over the zeros of a new NAJ.CAS), and Esc leaves.
record_session() {  # dir, board address
    local dir=$1
    mkdir -p "$dir"
    (cd "$dir" && exec "$najcas" --mute --record-file "$dir/NAJ.CAS" --record live.demo \
        --board "$2" >stdout 2>stderr) &
    pid=$!
    wait_window "$pid" || fail "no window came; stderr: $(cat "$dir/stderr")"
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    xdotool key --window "$win" space
    game_over() {
        [ -s "$dir/NAJ.CAS" ] && [ "$(od -An -tx1 "$dir/NAJ.CAS" | tr -d ' \n')" != 00000000 ]
    }
    wait_until "$patience" game_over || fail "no game ended in the window"
    # The game-over screen takes its keys once it has shown the time: Esc until the program ends.
    sent=$(now_ns)
    leave() {
        xdotool key --window "$win" Escape 2>/dev/null || true
        wait_until 1 eval '! running "$pid"'
    }
    wait_until "$patience" leave || true
    wait_end
    [ "$status" -eq 0 ] || fail "the session ended with status $status: $(cat "$dir/stderr")"
}

dir=$work/live
record_session "$dir" "$url"
ticket=$(sed -n "s|^# board ticket \([0-9a-f]*\) for ${url}\$|\1|p" "$dir/live.demo")
[ -n "$ticket" ] || fail "the demo keeps no ticket: $(head -5 "$dir/live.demo")"
[ "$(sqlite3 "$db" "SELECT count(*) FROM tickets WHERE ticket = '$ticket'")" = 1 ] ||
    fail "the board issued no ticket $ticket"
# The comment changes nothing of the replay.
grep -v '^# board ticket ' "$dir/live.demo" >"$dir/bare.demo"
"$najcas" --play "$dir/live.demo" --headless --trace "$dir/live.jsonl" >"$dir/live.replay"
"$najcas" --play "$dir/bare.demo" --headless --trace "$dir/bare.jsonl" >/dev/null
cmp -s "$dir/live.jsonl" "$dir/bare.jsonl" || fail "the ticket's comment changes the replay"
grep -q '^game 1: ' "$dir/live.replay" || fail "the session's replay has no game: $(cat "$dir/live.replay")"
player carla --submit "$dir/live.demo" --name "Carla" --board "$url" >"$dir/submit.out" 2>&1 ||
    fail "--submit of the live session: $(cat "$dir/submit.out")"
grep -qxF "played live: yes" "$dir/submit.out" || fail "not live: $(cat "$dir/submit.out")"
live_id=$(sed -n 's/.* as run \([0-9]*\)\.$/\1/p' "$dir/submit.out")
curl -sf "${url}api/board?live=1&limit=100" | grep -q "\"id\":$live_id[,}]" ||
    fail "run $live_id is not on the board of live runs"
say "a --record session with a board: ticket $ticket in its demo, replays as without it, live on the board"

dir=$work/offline
record_session "$dir" "$gone"
grep -q "no ticket; the session plays and is recorded as ever" "$dir/stderr" ||
    fail "no note of the missing ticket: $(cat "$dir/stderr")"
if grep -q '^# board ticket' "$dir/live.demo"; then fail "a ticket without a board"; fi
"$najcas" --play "$dir/live.demo" --headless >"$dir/replay" || fail "the session does not replay"
say "no board: the session recorded as ever; the note: $(head -1 "$dir/stderr")"

kill "$board_pid"
wait "$board_pid" || fail "najcas-board did not stop cleanly"
[ "$failures" -eq 0 ] && say "all passed"
