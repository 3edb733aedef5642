#!/usr/bin/env bash
# The speaker as a player hears it: the real program in its window under Xvfb, its sound through
# a PulseAudio server of our own (a null sink "cap" at 48 kHz that sleeps when idle, as desktops
# let theirs, captured from its monitor), and through SDL's disk driver (which asks for samples a
# little faster than real time). One session each: the start-up click, a key to start a game, no
# key so that the first ball hits the face (the hit sound), a new best time over 0:01.0 (the beep),
# then Esc. The capture must hold the click, both notes of the hit and the beep, each in one
# piece, at its pitch and length (tests/e2e/tones.py). Each session runs with the machine idle
# and again with it loaded (a `yes` per core for 8 cores and a loop of synced 200 MB writes).
# NAJCAS=path picks the program (default build/najcas). Skips (status 0) only when a tool cannot
# be installed; on failure the scratch directory is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
najcas=${NAJCAS:-$root/build/najcas}

skip() {
    echo "run_sound: skipped: $*"
    exit 0
}
if ! command -v pulseaudio >/dev/null 2>&1 || ! command -v parec >/dev/null 2>&1 ||
    ! command -v pactl >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "run_sound: installing pulseaudio pulseaudio-utils"
        apt-get install -y pulseaudio pulseaudio-utils >/dev/null 2>&1 ||
            { apt-get update >/dev/null 2>&1 &&
                apt-get install -y pulseaudio pulseaudio-utils >/dev/null 2>&1; } || true
    fi
fi
for tool in pulseaudio parec pactl Xvfb xdotool python3; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed and could not be"
done
if [ ! -x "$najcas" ]; then
    echo "run_sound: $najcas is not built" >&2
    exit 1
fi

work=$(mktemp -d)
xvfb=
pulse=
pid=
rec=
loaders=()
failures=0
stop() {  # pids: ends them and waits for them
    local p
    for p in "$@"; do kill "$p" 2>/dev/null || true; done
    for p in "$@"; do wait "$p" 2>/dev/null || true; done
}
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$rec" ] && kill "$rec" 2>/dev/null
    [ ${#loaders[@]} -gt 0 ] && stop "${loaders[@]}"
    [ -n "$pulse" ] && stop "$pulse"
    [ -n "$xvfb" ] && stop "$xvfb"
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "run_sound: the runs are in $work" >&2; fi
}
trap cleanup EXIT

fail() {
    echo "run_sound: FAIL: $*" >&2
    failures=$((failures + 1))
}
say() { echo "run_sound: $*"; }
source "$root/tests/e2e/desktop.sh"

# The sound server and its clients keep their files in the scratch directory.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config PULSE_RUNTIME_PATH=$work/pulse
mkdir -p "$HOME" "$PULSE_RUNTIME_PATH"

# An X server of our own on a free display.
start_xvfb 1400x1050

pulseaudio --daemonize=no --exit-idle-time=-1 --system=false --disallow-exit -n \
    -L module-native-protocol-unix -L "module-null-sink sink_name=cap rate=48000" \
    -L module-suspend-on-idle >"$work/pulse.log" 2>&1 &
pulse=$!
pulse_up() { pactl info >/dev/null 2>&1; }
if ! wait_until "$patience" pulse_up; then
    cat "$work/pulse.log" >&2
    failures=1
    echo "run_sound: FAIL: pulseaudio did not start" >&2
    exit 1
fi
pactl set-default-sink cap
say "Xvfb on $DISPLAY, PulseAudio $(pactl info | sed -n 's/^Server Version: //p') in $PULSE_RUNTIME_PATH"

# One session in the window with the sound going to `driver`: writes dir/heard.raw, what was
# heard, and checks it. The best time 0:01.0 is beaten by the game of 0:02.0.
session() {  # name, driver (pulseaudio or disk)
    local dir=$work/$1 driver=$2 win started space_at sent presses status
    mkdir -p "$dir"
    printf '\0\0\12\0' >"$dir/NAJ.CAS"
    if [ "$driver" = pulseaudio ]; then
        parec -d cap.monitor --rate=48000 --channels=1 --format=s16le >"$dir/heard.raw" \
            2>"$dir/parec.err" &
        rec=$!
        capturing() { pactl list short source-outputs 2>/dev/null | grep -q .; }
        wait_until "$patience" capturing || fail "$1: parec did not start capturing"
    fi
    started=$(now_ns)
    # The window says when it shows the title: the click's wait lasts until the click has been
    # heard, and a sink that wakes up takes a second or two to play it.
    (cd "$dir" && SDL_AUDIODRIVER=$driver SDL_DISKAUDIOFILE=$dir/heard.raw \
        NAJCAS_STARTUP_PROBE=$(python3 -c 'import time; print(time.monotonic_ns())') \
        exec "$najcas" --record live.demo --trace live.jsonl >stdout 2>stderr) &
    pid=$!
    if ! wait_window "$pid"; then
        fail "$1: no window appeared; stderr: $(cat "$dir/stderr")"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=
        [ -n "$rec" ] && stop "$rec" && rec=
        return
    fi
    xdotool windowfocus --sync "$win"
    local title
    title_shown() {
        title=$(sed -n 's/^najcas: first picture \([0-9]*\) us after exec$/\1/p' "$dir/stderr")
        [ -n "$title" ] || ! running "$pid"
    }
    wait_until "$patience" title_shown || true
    [ -n "$title" ] && say "$1: the title screen $((title / 1000)) ms after the start"
    if [ "$driver" = pulseaudio ]; then
        # The server is asked to hold about 30 ms of the stream, which a busy machine needs; what
        # SDL asks for by itself, one buffer in all, breaks tones under load.
        local held
        held=$(pactl list sink-inputs | awk '/Buffer Latency:|Sink Latency:/ {us += $3}
            END {print us + 0}')
        say "$1: the server holds $((held / 1000)) ms of the stream (buffer and sink)"
        [ "$held" -ge 18000 ] || fail "$1: the server holds only $held us of the stream"
    fi
    at "$(now_ns)" 300
    space_at=$(now_ns)
    xdotool key space
    # No key in play: the first ball hits the face at 0:02.0, a new best time; then rings, which
    # Esc ends in their rainbow half (in the other it only leaves the screen).
    at "$space_at" 4500
    presses=0
    sent=$(now_ns)
    while [ "$presses" -lt 3 ] && running "$pid"; do
        xdotool key Escape
        presses=$((presses + 1))
        for _ in $(seq 150); do running "$pid" && sleep 0.01; done
    done
    wait_end
    local took=$((($(now_ns) - started) / 1000000))
    if [ -n "$rec" ]; then
        # An idle null sink hands its monitor the samples in blocks of up to 2 s: the capture
        # goes on until it holds the session's sounds whole (checked again once it has ended, for
        # anything that came after them).
        heard_whole() { python3 "$root/tests/e2e/tones.py" "$dir/heard.raw" >/dev/null 2>&1; }
        wait_until "$patience" heard_whole || true
        stop "$rec"
        rec=
    fi
    [ "$status" -eq 0 ] || fail "$1: the program ended with status $status: $(cat "$dir/stderr")"
    grep -q "no sound" "$dir/stderr" && fail "$1: $(cat "$dir/stderr")"
    grep -q '"event":"saved"' "$dir/live.jsonl" ||
        fail "$1: the game saved no record, so no beep: $(tail -3 "$dir/live.jsonl")"
    # The session kept as a demo, waits for the sound device included, replays to its trace.
    if (cd "$dir" && "$najcas" --play live.demo --headless --trace replay.jsonl >replay.out \
        2>replay.err); then
        if cmp -s "$dir/live.jsonl" "$dir/replay.jsonl"; then
            say "$1: the session's demo replays to its trace ($(grep -c '^late ' \
                "$dir/live.demo") late, $(grep -c '^wait ' "$dir/live.demo") wait lines)"
        else
            fail "$1: the replay of live.demo gives another trace than the live run"
        fi
    else
        fail "$1: the replay of live.demo failed: $(cat "$dir/replay.err")"
    fi
    local bytes
    bytes=$(stat -c %s "$dir/heard.raw" 2>/dev/null || echo 0)
    say "$1: the session took $took ms; heard $bytes bytes ($(python3 -c \
        "print(f'{$bytes / 2 / 48000:.2f} s at 48 kHz mono 16-bit')"))"
    if ! python3 "$root/tests/e2e/tones.py" "$dir/heard.raw" >"$dir/tones.txt" 2>&1; then
        fail "$1: what was heard is not the game's sounds whole:"
        sed 's/^/    /' "$dir/tones.txt" >&2
    else
        sed 's/^/    /' "$dir/tones.txt"
    fi
}

for driver in pulseaudio disk; do
    say "through $driver, the machine idle"
    session "$driver-idle" "$driver"
    say "through $driver, the machine loaded (8 x yes, synced 200 MB writes)"
    start_load 8  # a `yes` for 8 cores, and the synced writes
    session "$driver-loaded" "$driver"
    stop_load
done

if [ "$failures" -gt 0 ]; then
    echo "run_sound: $failures failure(s)" >&2
    exit 1
fi
say "all sessions heard whole"
