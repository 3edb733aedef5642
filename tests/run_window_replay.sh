#!/usr/bin/env bash
# A demo played in the window is the demo's game, however the machine runs it:
#  - while the window plays tests/e2e/stall_replay.demo the program is stopped (SIGSTOP) and let
#    go (SIGCONT) six times for 300 ms, in play and in the game-over rings, and its trace is, line
#    for line, the one the headless replay of the demo gives; three runs. The window keeps to the
#    demo's pace all the same: a run lasts at least as long as the demo, not as long as the
#    machine takes;
#  - the sound of a demo so played, through SDL's disk driver, stopped once in play: the start-up
#    click, both notes of the hit and the best-time beep, each whole, at its pitch and length
#    (tests/e2e/tones.py), and the trace the headless one;
#  - a demo without an end line plays as before: where its game ends by itself (its own Esc) the
#    program ends there, in the trace the headless replay gives with an end far off; where it
#    goes on, the close button ends it.
# NAJCAS=path picks the program (default build/najcas), WINDOW_REPLAY_RUNS the number of stalled
# runs. On failure the scratch directory with every run's output is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
najcas=${NAJCAS:-$root/build/najcas}
demo=$root/tests/e2e/stall_replay.demo
runs=${WINDOW_REPLAY_RUNS:-3}

for tool in Xvfb xdotool python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "run_window_replay: skipped: $tool is not installed (./dev test installs it)"
        exit 0
    fi
done
if [ ! -x "$najcas" ]; then
    echo "run_window_replay: $najcas is not built" >&2
    exit 1
fi

work=$(mktemp -d)
xvfb=
pid=
failures=0
cleanup() {
    [ -n "$pid" ] && kill -CONT "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "run_window_replay: the runs are in $work" >&2; fi
}
trap cleanup EXIT

fail() {
    echo "run_window_replay: FAIL: $*" >&2
    failures=$((failures + 1))
}
say() { echo "run_window_replay: $*"; }
source "$root/tests/e2e/desktop.sh"

start_xvfb 1400x1050
export SDL_AUDIODRIVER=dummy
say "Xvfb on $DISPLAY"

if ! (cd "$work" && "$najcas" --play "$demo" --headless --trace headless.jsonl \
    >headless.out 2>headless.err); then
    fail "the headless replay of $demo failed: $(cat "$work/headless.err")"
    exit 1
fi
end_tick=$(sed -n 's/^end //p' "$demo")
demo_ms=$((end_tick * 65536 * 1000 / 1193180))

# When the stalls begin, in ms after the window is seen: five in play (ticks 35 to 242 of the
# demo, 1.9 s to 13.3 s, and later by what the stalls before held up) and one in the rings.
stall_starts=(2500 4500 6500 8500 10500 16000)
stall_ms=300

# The program playing `demo` in the window, run in `dir`: sets pid, launched (a now_ns reading)
# and win (the window); returns 1 when no window came.
launch() {  # dir, demo, program arguments...
    local dir=$1 played=$2
    shift 2
    launched=$(now_ns)
    (cd "$dir" && exec "$najcas" --play "$played" --no-focus-pause "$@" >stdout 2>stderr) &
    pid=$!
    win=$(timeout 30 xdotool search --sync --all --onlyvisible --pid "$pid" --name '^NAJ' \
        2>/dev/null | head -1) || true
    [ -n "$win" ] && return 0
    fail "$dir: no window named NAJ... appeared within 30 s; stderr: $(cat "$dir/stderr")"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    return 1
}

# Waits for the program to end, for at most `ms` after it was launched: sets status and took_ms
# (from the launch). One still running then is killed.
wait_gone() {  # ms
    while running "$pid" && [ $(($(now_ns) - launched)) -lt $(($1 * 1000000)) ]; do
        sleep 0.05
    done
    took_ms=$((($(now_ns) - launched) / 1000000))
    running "$pid" && kill -KILL "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
}

## 1. Stalls while the window plays a demo.

for run in $(seq "$runs"); do
    dir=$work/run$run
    mkdir -p "$dir"
    launch "$dir" "$demo" --trace window.jsonl || continue
    seen=$(now_ns)
    stalls=0
    stalled_ms=0
    for start in "${stall_starts[@]}"; do
        at "$seen" "$start"
        running "$pid" || break
        from=$(now_ns)
        kill -STOP "$pid" 2>/dev/null || break
        for _ in $(seq 1000); do
            [ "$(process_state "$pid")" = T ] && break
            sleep 0.001
        done
        at "$from" "$stall_ms"
        kill -CONT "$pid" 2>/dev/null || true
        stalls=$((stalls + 1))
        stalled_ms=$((stalled_ms + ($(now_ns) - from) / 1000000))
    done
    # The demo ends the program; one that has not ended long after the demo's length is stuck.
    wait_gone $((demo_ms + 60000))
    if [ "$status" -ne 0 ]; then
        fail "run $run: the window's replay ended with status $status after $took_ms ms;" \
            "stderr: $(cat "$dir/stderr")"
        continue
    fi
    [ "$stalls" -eq "${#stall_starts[@]}" ] ||
        fail "run $run: the replay ended after $stalls of ${#stall_starts[@]} stalls, in" \
            "$took_ms ms: the demo lasts $demo_ms ms"
    # Paced by the demo, not as fast as the machine goes.
    [ "$took_ms" -ge "$demo_ms" ] ||
        fail "run $run: the replay took $took_ms ms, less than the demo's $demo_ms ms"
    if cmp -s "$work/headless.jsonl" "$dir/window.jsonl"; then
        say "run $run: $stalls stalls ($stalled_ms ms in all), $took_ms ms for a demo of" \
            "$demo_ms ms: the window's trace is the headless one ($(wc -l <"$dir/window.jsonl")" \
            "lines)"
    else
        fail "run $run: the window's trace differs from the headless one (< headless, > window):"
        diff "$work/headless.jsonl" "$dir/window.jsonl" | cut -c1-200 | head -8 >&2 || true
    fi
done

## 2. The sound of a stalled replay.

dir=$work/sound
mkdir -p "$dir"
# The best time 0:01.0 is beaten by a game in which no key is pressed: the first ball hits the face
# at 0:02.0 (tick 64), and the beep follows.
printf 'najcas-demo 1\nstart 900000\nrecord 00000a00\nkey 15 space\nend 160\n' >"$dir/sound.demo"
if (cd "$dir" && "$najcas" --play sound.demo --headless --trace headless.jsonl >headless.out \
    2>headless.err) && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$dir/heard.raw \
    launch "$dir" sound.demo --trace window.jsonl; then
    at "$(now_ns)" 2000
    if running "$pid" && kill -STOP "$pid" 2>/dev/null; then
        from=$(now_ns)
        at "$from" "$stall_ms"
        kill -CONT "$pid" 2>/dev/null || true
    fi
    wait_gone 60000
    if [ "$status" -ne 0 ]; then
        fail "the replay with sound ended with status $status; stderr: $(cat "$dir/stderr")"
    elif ! cmp -s "$dir/headless.jsonl" "$dir/window.jsonl"; then
        fail "the replay with sound gives another trace than the headless one"
    elif python3 "$root/tests/e2e/tones.py" "$dir/heard.raw" >"$dir/tones.txt" 2>&1; then
        say "the replay with sound, stopped once in play, gives the headless trace and is heard" \
            "whole:"
        sed 's/^/    /' "$dir/tones.txt"
    else
        fail "what the replay with sound was heard as is not the game's sounds whole:"
        sed 's/^/    /' "$dir/tones.txt" >&2
    fi
fi

## 3. Demos without an end line.

dir=$work/no-end
mkdir -p "$dir"
# Esc on the title screen ends the game by itself; headless, the same demo needs an end, far off.
printf 'najcas-demo 1\nstart 900000\nrecord none\nkey 30 esc\n' >"$dir/esc.demo"
{ cat "$dir/esc.demo" && echo "end 2000"; } >"$dir/esc-end.demo"
# Nothing ends this one: the title screen waits for a key.
printf 'najcas-demo 1\nstart 900000\nrecord none\n' >"$dir/open.demo"
if (cd "$dir" && "$najcas" --play esc-end.demo --headless --trace esc-end.jsonl >esc-end.out \
    2>esc-end.err) && launch "$dir" esc.demo --trace esc.jsonl; then
    wait_gone 60000
    if [ "$status" -ne 0 ]; then
        fail "a demo without an end whose game ends: status $status; stderr: $(cat "$dir/stderr")"
    elif cmp -s "$dir/esc-end.jsonl" "$dir/esc.jsonl"; then
        say "a demo without an end line ends where its game does ($took_ms ms), in the" \
            "headless trace"
    else
        fail "a demo without an end line gives another trace than the headless replay:"
        diff "$dir/esc-end.jsonl" "$dir/esc.jsonl" | head -8 >&2 || true
    fi
fi
if launch "$dir" open.demo --trace open.jsonl; then
    python3 "$root/tests/e2e/xclose.py" "$win"
    wait_gone 60000
    if [ "$status" -ne 0 ] || ! grep -q '"event":"end"' "$dir/open.jsonl"; then
        fail "a demo without an end line closed: status $status, trace $(tail -1 "$dir/open.jsonl")"
    else
        say "a demo without an end line that goes on ends when the window is closed"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "run_window_replay: $failures failures" >&2
    exit 1
fi
say "all passed"
