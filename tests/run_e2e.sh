#!/usr/bin/env bash
# The real program in its window under Xvfb, driven by real X key events (xdotool):
#  - a session played to Esc during play, and one to Esc after a game: what the window wrote on
#    PrintScreen and what the X server shows in the window (xwd) are, pixel for pixel, the
#    headless shots of the recorded demo at the same tick; the replay gives the live trace;
#    NAJ.CAS is the 4-byte record afterwards;
#  - the close button, SIGINT, SIGTERM, SIGHUP, Ctrl+C and Ctrl+Break on the title screen,
#    during play and during the game-over rings: each ends the program with status 0 within
#    2 s, and the record file is whole;
#  - no display: one line and status 1; no sound device: one warning, and the game plays;
#  - an arrow key held down (E2E_HOLD_SECONDS, default 20): the game keeps to its clock, and Esc
#    still ends it.
# NAJCAS=path picks the program (default build/najcas). On failure the scratch directory with
# every run's output is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
najcas=${NAJCAS:-$root/build/najcas}
hold=${E2E_HOLD_SECONDS:-20}
pictures() { python3 "$root/tests/e2e/pictures.py" "$@"; }
trace() { python3 "$root/tests/e2e/trace.py" "$@"; }

for tool in Xvfb xdotool xwd python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "run_e2e: skipped: $tool is not installed (./dev test installs it)"
        exit 0
    fi
done
if [ ! -x "$najcas" ]; then
    echo "run_e2e: $najcas is not built" >&2
    exit 1
fi

work=$(mktemp -d)
xvfb=
pid=
failures=0
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "run_e2e: the runs are in $work" >&2; fi
}
trap cleanup EXIT

fail() {
    echo "run_e2e: FAIL: $*" >&2
    failures=$((failures + 1))
}
say() { echo "run_e2e: $*"; }
now_ns() { date +%s%N; }
now_s() { date +%s.%N; }

# An X server of our own on a free display; room for the window at twice the size.
Xvfb -displayfd 3 -screen 0 1400x1050x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    grep -q . "$work/display" 2>/dev/null && break
    sleep 0.1
done
if ! grep -q . "$work/display"; then
    cat "$work/xvfb.log" >&2
    failures=1
    echo "run_e2e: FAIL: Xvfb did not start" >&2
    exit 1
fi
DISPLAY=:$(head -1 "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
say "Xvfb on $DISPLAY"

# The program in the window, run in `dir`: sets pid and win (the window, focused).
launch() {  # dir, program arguments...
    local dir=$1
    shift
    (cd "$dir" && exec "$najcas" "$@" >stdout 2>stderr) &
    pid=$!
    win=$(timeout 10 xdotool search --sync --all --onlyvisible --pid "$pid" --name '^NAJ' \
        2>/dev/null | head -1) || true
    if [ -z "$win" ]; then
        fail "$dir: no window named NAJ... appeared within 10 s; stderr: $(cat "$dir/stderr")"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=
        return 1
    fi
    xdotool windowfocus --sync "$win"
    started=$(now_ns)
}

# Sleeps until `ms` milliseconds after the mark (a now_ns reading).
at() {  # mark, ms
    local left=$(($1 + $2 * 1000000 - $(now_ns)))
    [ "$left" -gt 0 ] && sleep "$(printf '%d.%09d' $((left / 1000000000)) $((left % 1000000000)))"
    return 0
}

running() {  # pid: alive and not yet a zombie
    local state=
    read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" || return 1
    [ "$state" != Z ]
}

# Waits for the program to end: sets status, and took (ms since `sent`, a now_ns reading). A
# program still running after 15 s is killed.
wait_end() {
    while running "$pid" && [ $(($(now_ns) - sent)) -lt 15000000000 ]; do sleep 0.01; done
    took=$((($(now_ns) - sent) / 1000000))
    running "$pid" && kill -KILL "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
}

record_hex() {  # file: its bytes in hex, or "missing"
    if [ -e "$1" ]; then od -An -tx1 -v "$1" | tr -d ' \n'; else echo missing; fi
}

# The demo the session wrote, replayed headless: it must give the live trace. Extra arguments
# go to the replay (shots).
compare_replay() {  # dir, name (name.demo, name.jsonl), replay arguments...
    local dir=$1 name=$2
    shift 2
    if [ ! -s "$dir/$name.demo" ]; then
        fail "$dir: the session wrote no demo $name.demo"
        return
    fi
    local replay=0
    (cd "$dir" && "$najcas" --play "$name.demo" --headless --trace "$name.replay.jsonl" "$@" \
        >"$name.replay.out" 2>"$name.replay.err") || replay=$?
    if [ "$replay" -ne 0 ]; then
        fail "$dir: replaying $name.demo ended with status $replay: $(cat "$dir/$name.replay.err")"
        return
    fi
    if grep -q '^# missed tick' "$dir/$name.demo"; then
        say "$dir: skipped the trace comparison: the live game missed tick edges" \
            "($(grep -c '^# missed tick' "$dir/$name.demo") in $name.demo), so its replay" \
            "need not be exact"
        return
    fi
    if ! cmp -s "$dir/$name.jsonl" "$dir/$name.replay.jsonl"; then
        fail "$dir: the replay of $name.demo gives another trace than the live run" \
            "(< live, > replay; demo: $(grep -v '^key' "$dir/$name.demo" | tr '\n' ' ')):"
        diff "$dir/$name.jsonl" "$dir/$name.replay.jsonl" | cut -c1-300 | head -20 >&2 || true
    fi
}

# The screenshot the program writes on PrintScreen: waits up to 3 s for its line on stdout and
# sets shot to its path (empty when none came).
screenshot() {  # dir, how many screenshots before this one
    local dir=$1 before=$2
    shot=
    xdotool key Print
    for _ in $(seq 300); do
        shot=$(grep '^najcas: screenshot ' "$dir/stdout" | sed -n "$((before + 1))p" |
            sed 's/^najcas: screenshot //')
        [ -n "$shot" ] && return 0
        sleep 0.01
    done
    fail "$dir: PrintScreen wrote no screenshot; stdout: $(cat "$dir/stdout")"
}

# A dump of the window by the X server: writes dir/name.xwd and dir/name.when (wall-clock
# seconds before and after).
capture() {  # dir, name
    local before
    before=$(now_s)
    xwd -id "$win" -silent >"$1/$2.xwd"
    echo "$before $(now_s)" >"$1/$2.when"
}

# The headless shots of the replay that show what the live window showed at around its moment.
match_picture() {  # dir, picture file, first wall-clock second, last wall-clock second, what
    local dir=$1 file=$2 first last ticks
    first=$(($(pictures tick "$dir/live.demo" "$3") - 2))
    last=$(($(pictures tick "$dir/live.demo" "$4") + 2))
    if ticks=$(pictures find "$file" "$dir/shots" "$first" "$last" 2>"$dir/find.err"); then
        say "$5 is the headless shot of $(echo "$ticks" | sed 's/tick //' | tr '\n' ' ' |
            sed 's/ $//' | sed 's/ /, /g') (of ticks $first to $last)"
    else
        fail "$5 ($file) is none of the headless shots:"
        head -12 "$dir/find.err" >&2
    fi
}

## 1 and 2: sessions played in the window, compared with their headless replays.

missed_ticks() { grep -c '^# missed tick' "$1" || true; }

# Plays the session `name` in a fresh directory: again when its live game missed a tick edge
# (its replay is exact only when every edge was passed in a wait; the edge after the start,
# which may come any time within a tick of it, is the one start-up can miss), at most 3 times.
play_session() {  # name (session_NAME is the function)
    local attempt
    for attempt in 1 2 3; do
        dir=$work/$1-$attempt
        mkdir -p "$dir"
        "session_$1" || return 0
        if [ "$(missed_ticks "$dir/live.demo")" -eq 0 ]; then
            "check_pictures_$1"
            return 0
        fi
        say "$dir: the live game missed a tick edge ($(grep '^# missed tick' "$dir/live.demo" |
            tr '\n' ' ')); playing the session again"
    done
    say "skipped the comparisons with the replay: every session missed a tick edge"
}

check_pictures() {  # dir, then name, live picture file, first and last wall-clock second, ...
    local dir=$1
    shift
    mkdir -p "$dir/shots"
    compare_replay "$dir" live --shots shots --shot-every 1
    while [ $# -gt 0 ]; do
        [ -n "$2" ] && match_picture "$dir" "$2" "$3" "$4" "$1"
        shift 4
    done
}

mtime() { [ -n "$1" ] && stat -c %.9Y "$1"; }

# Title screen, a key, arrows and Esc during play: returns 1 when the session could not run.
session_play() {
    launch "$dir" --record live.demo --trace live.jsonl || return 1
    geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/^ *Geometry: //p')
    [ "$geometry" = 1280x960 ] ||
        fail "the window is $geometry, not 1280x960 (twice the picture, where the desktop has room)"
    at "$started" 1200
    capture "$dir" title
    screenshot "$dir" 0
    title_png=$shot
    space_at=$(now_ns)
    xdotool key space
    # Play starts when the face has hopped (at most 0.5 s to notice the key, 0.4 s to hop); a
    # ball falls to the face in 2 s: arrows, pictures and Esc come in between.
    at "$space_at" 950
    xdotool key Right
    at "$space_at" 1250
    screenshot "$dir" 1
    play_png=$shot
    capture "$dir" play
    at "$space_at" 1600
    xdotool key Left
    at "$space_at" 1800
    sent=$(now_ns)
    xdotool key Escape
    wait_end
    [ "$status" -eq 0 ] || fail "Esc during play: status $status; stderr: $(cat "$dir/stderr")"
    [ "$took" -lt 2000 ] || fail "Esc during play: the program took $took ms to end"
    [ "$(record_hex "$dir/NAJ.CAS")" = 00000000 ] ||
        fail "after the first session NAJ.CAS is $(record_hex "$dir/NAJ.CAS"), not the new zero" \
            "record 00000000"
    last=$(grep -v '"event"' "$dir/live.jsonl" | tail -1)
    [[ $last == *'"result":"Quit"'* ]] ||
        fail "the session's last frame is not the one that read Esc: $last"
    pictures to-png "$dir/play.xwd" "$dir/play-window.png"
}

check_pictures_play() {
    local a b c d
    read -r a b <"$dir/title.when"
    read -r c d <"$dir/play.when"
    check_pictures "$dir" \
        "the title screenshot" "$title_png" "$(mtime "$title_png")" "$(mtime "$title_png")" \
        "the screenshot during play" "$play_png" "$(mtime "$play_png")" "$(mtime "$play_png")" \
        "the window on the title screen" "$dir/title.xwd" "$a" "$b" \
        "the window during play" "$dir/play.xwd" "$c" "$d"
}

# A game played to its hit, a new record, and Esc during the rings.
session_gameover() {
    printf '\0\0\12\0' >"$dir/NAJ.CAS"  # 0:01.0
    launch "$dir" --record live.demo --trace live.jsonl || return 1
    at "$started" 600
    space_at=$(now_ns)
    xdotool key space
    # No key in play: the first ball hits the face at 0:02.0, a new record; then rings.
    at "$space_at" 4500
    screenshot "$dir" 0
    rings_png=$shot
    capture "$dir" rings
    # Esc read in the rainbow half of the rings ends the program; in the light-blue half it
    # only leaves the screen, and the title screen takes the next one.
    sent=$(now_ns)
    presses=0
    while [ "$presses" -lt 3 ] && running "$pid"; do
        xdotool key Escape
        presses=$((presses + 1))
        for _ in $(seq 150); do running "$pid" && sleep 0.01; done
    done
    wait_end
    [ "$status" -eq 0 ] || fail "Esc after a game: status $status; stderr: $(cat "$dir/stderr")"
    [ "$took" -lt $((presses * 1500 + 2000)) ] ||
        fail "Esc after a game: the program took $took ms to end after $presses presses"
    [ "$(record_hex "$dir/NAJ.CAS")" = 00001400 ] ||
        fail "after a game of 0:02.0 NAJ.CAS is $(record_hex "$dir/NAJ.CAS"), not 00001400;" \
            "saved: $(trace saved "$dir/live.jsonl")"
    grep -q '"event":"gameover"' "$dir/live.jsonl" || fail "the game-over session had no game over"
    pictures to-png "$dir/rings.xwd" "$dir/rings-window.png"
}

check_pictures_gameover() {
    local a b
    read -r a b <"$dir/rings.when"
    check_pictures "$dir" \
        "the screenshot of the rings" "$rings_png" "$(mtime "$rings_png")" "$(mtime "$rings_png")" \
        "the window with the rings" "$dir/rings.xwd" "$a" "$b"
}

say "a session to Esc during play"
play_session play
say "a session to Esc after a game"
play_session gameover

## 3: the ways to end the program, in each state.

# Ends the program the given way.
end_by() {  # way
    case $1 in
        close) python3 "$root/tests/e2e/xclose.py" "$win" ;;
        SIGINT | SIGTERM | SIGHUP) kill -s "${1#SIG}" "$pid" ;;
        ctrl+c) xdotool key ctrl+c ;;
        ctrl+break) xdotool key ctrl+Pause ;;
    esac
}

for way in close SIGINT SIGTERM SIGHUP ctrl+c ctrl+break; do
    for state in title play gameover; do
        dir=$work/$way-$state
        mkdir -p "$dir"
        printf '\0\0\12\0' >"$dir/NAJ.CAS"  # 0:01.0
        launch "$dir" --record live.demo --trace live.jsonl || continue
        if [ "$state" = title ]; then
            at "$started" 1000
        else
            at "$started" 600
            space_at=$(now_ns)
            xdotool key space
            if [ "$state" = play ]; then at "$space_at" 1500; else at "$space_at" 4000; fi
        fi
        sent=$(now_ns)
        end_by "$way"
        if [ "$way/$state" = ctrl+break/title ]; then
            # The break is taken at the next key read, and the title screen reads no key
            # until one is pressed.
            sleep 1
            if running "$pid"; then
                sent=$(now_ns)
                xdotool key space
            else
                fail "Ctrl+Break on the title screen ended the program before a key was read"
            fi
        fi
        wait_end
        what="$way during $state"
        [ "$status" -eq 0 ] || fail "$what: status $status; stderr: $(cat "$dir/stderr")"
        [ "$took" -lt 2000 ] || fail "$what: the program took $took ms to end"
        expect=0000$([ "$state" = gameover ] && echo 1400 || echo 0a00)
        [ "$(record_hex "$dir/NAJ.CAS")" = "$expect" ] ||
            fail "$what: NAJ.CAS is $(record_hex "$dir/NAJ.CAS"), not $expect"
        if ended_in=$(trace state "$dir/live.jsonl" 2>"$dir/trace.err"); then
            [ "$ended_in" = "$state" ] ||
                fail "$what: the program ended in the state $ended_in, not $state (timing?)"
        else
            fail "$what: $(cat "$dir/trace.err")"
        fi
        compare_replay "$dir" live
        say "$what: status $status after $took ms, NAJ.CAS $(record_hex "$dir/NAJ.CAS")"
    done
done

say "no display"
dir=$work/no-display
mkdir -p "$dir"
status=0
(cd "$dir" && exec timeout 10 env -u DISPLAY "$najcas" >stdout 2>stderr) || status=$?
if [ "$status" -eq 124 ]; then
    fail "without a display the program was still running after 10 s (in a window nobody sees?)"
elif [ "$status" -ne 1 ]; then
    fail "without a display: status $status, not 1"
fi
if [ "$(wc -l <"$dir/stderr")" -ne 1 ] || ! grep -qi display "$dir/stderr"; then
    fail "without a display stderr is not one line about the display: $(cat "$dir/stderr")"
fi
[ ! -e "$dir/NAJ.CAS" ] || fail "without a display the program still made NAJ.CAS"
say "no display: status $status: $(cat "$dir/stderr")"

say "no sound device"
dir=$work/no-sound
mkdir -p "$dir"
export SDL_AUDIODRIVER=nonexistent-driver
launched=0
launch "$dir" --trace live.jsonl && launched=1
export SDL_AUDIODRIVER=dummy
if [ "$launched" -eq 1 ]; then
    at "$started" 600
    space_at=$(now_ns)
    xdotool key space
    at "$space_at" 1800
    sent=$(now_ns)
    xdotool key Escape
    wait_end
    [ "$status" -eq 0 ] || fail "without sound: status $status"
    if [ "$(wc -l <"$dir/stderr")" -ne 1 ] || ! grep -q 'sound' "$dir/stderr"; then
        fail "without sound stderr is not one warning: $(cat "$dir/stderr")"
    fi
    frames=$(grep -vc '"event"' "$dir/live.jsonl" || true)
    [ "$frames" -ge 10 ] || fail "without sound the game played $frames frames, not 10 or more"
    say "no sound device: $(cat "$dir/stderr"); $frames frames played"
fi

## 4: a key held down.

say "the right arrow held down for $hold s"
dir=$work/held
mkdir -p "$dir"
if launch "$dir" --record live.demo --trace live.jsonl; then
    at "$started" 600
    xdotool key space
    sleep 1
    xdotool keydown Right
    sleep "$hold"
    xdotool keyup Right
    # Up to 16 repeats still wait in the queue; the frames take one a tick.
    sleep 1
    sent=$(now_ns)
    presses=0
    while [ "$presses" -lt 4 ] && running "$pid"; do
        xdotool key Escape
        presses=$((presses + 1))
        for _ in $(seq 150); do running "$pid" && sleep 0.01; done
    done
    wait_end
    [ "$status" -eq 0 ] || fail "after the held key: status $status"
    [ "$took" -lt $((presses * 1500 + 2000)) ] ||
        fail "after the held key Esc took $took ms ($presses presses) to end the program"
    rights=$(grep -c ' right$' "$dir/live.demo" || true)
    [ "$rights" -ge $((hold * 5)) ] ||
        fail "only $rights right arrows entered the queue in $hold s: did X repeat the key?"
    first_right=$(awk '$1 == "key" && $3 == "right" {print $2; exit}' "$dir/live.demo")
    late=$(awk -v from="${first_right:-0}" '/^# missed tick/ && $4 >= from' "$dir/live.demo")
    [ -z "$late" ] || fail "the game missed tick edges while the key was held: $late"
    steady=$(trace steady "$dir/live.jsonl" 2>&1) || fail "with the key held: $steady"
    compare_replay "$dir" live
    say "held key: $rights keys entered the queue; $steady; Esc pressed $presses times, ended" \
        "$took ms after the first"
fi

if [ "$failures" -gt 0 ]; then
    echo "run_e2e: $failures failures" >&2
    exit 1
fi
say "ok"
