#!/usr/bin/env bash
# The real program in its window under Xvfb, driven by real X key events (xdotool). Every session
# is kept as a demo, and the headless replay of the demo gives the live trace byte for byte,
# however the machine ran the live game: the clock is an input of the demo.
#  - a session played to Esc during play, and one to Esc after a game: what the window wrote on
#    PrintScreen and what the X server shows in the window (xwd) are, pixel for pixel, the
#    headless shots of the demo it kept at the same tick; NAJ.CAS is the 4-byte record
#    afterwards;
#  - the program stopped (SIGSTOP, then SIGCONT) while it starts, before its window is there and
#    as soon as it is, several times during play, near the hit and during the game-over rings:
#    the demo tells the edges that came while it stood still, the replay gives the live trace,
#    and the window after (and during) each stall is the headless shot of its moment;
#  - the close button, SIGINT, SIGTERM, SIGHUP, Ctrl+C and Ctrl+Break on the title screen,
#    during play and during the game-over rings: each ends the program with status 0 in the
#    state it was in, and the record file is whole;
#  - no display: one line and status 1; no sound device: one warning, and the game plays;
#  - an arrow key held down (E2E_HOLD_SECONDS, default 20): the game keeps to its clock, and Esc
#    still ends it;
#  - then the sessions in the window, the stalls and the held key again on a loaded machine: a
#    `yes` for every core (at most 16) and a loop of synced 200 MB writes (E2E_LOAD=0: not).
# NAJCAS=path picks the program (default build/najcas). On failure (or with E2E_KEEP=1) the
# scratch directory with every run's output is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
najcas=${NAJCAS:-$root/build/najcas}
hold=${E2E_HOLD_SECONDS:-20}
load=${E2E_LOAD:-1}
keep=${E2E_KEEP:-0}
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
loaders=()
failures=0
cleanup() {
    [ -n "$pid" ] && kill -CONT "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    for loader in ${loaders[@]+"${loaders[@]}"}; do kill "$loader" 2>/dev/null; done
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -f "$work/load.bin"
    if [ "$failures" -eq 0 ] && [ "$keep" = 0 ]; then
        rm -rf "$work"
    else
        echo "run_e2e: the runs are in $work" >&2
    fi
}
trap cleanup EXIT

fail() {
    echo "run_e2e: FAIL: $*" >&2
    failures=$((failures + 1))
}
say() { echo "run_e2e: $*"; }
source "$root/tests/e2e/desktop.sh"

# An X server of our own on a free display; room for the window at twice the size.
start_xvfb 1400x1050
export SDL_AUDIODRIVER=dummy
say "Xvfb on $DISPLAY"

# Stops the program (SIGSTOP) until stall_end lets it go on (SIGCONT); stall_end notes the stall
# in dir/stalls as the times just before each signal and how sure it is to show in the demo
# (see tests/e2e/stalls.py).
stall_begin() {
    stall_from=$(now_ns)
    if ! kill -STOP "$pid" 2>/dev/null; then
        fail "$dir: the program was gone before it could be stopped; stderr: $(cat "$dir/stderr")"
        return 0
    fi
    stopped() { [ "$(process_state "$pid")" = T ]; }
    wait_until "$patience" stopped || fail "$dir: the program did not stop on SIGSTOP"
}
stall_end() {  # ms after stall_begin, kind (sure or startup)
    at "$stall_from" "$1"
    local until
    until=$(now_ns)
    kill -CONT "$pid" 2>/dev/null || true
    echo "$(seconds "$stall_from") $(seconds "$until") $2" >>"$dir/stalls"
}
stall() {  # ms, kind
    stall_begin
    stall_end "$@"
}

# The program in the window, run in `dir`: sets pid and win (the window, focused). With
# startup_stall=early the program is stopped for 300 ms 50 ms after it was started, before its
# window is there; with startup_stall=window, for 400 ms as soon as its window is seen.
launch() {  # dir, program arguments...
    local dir=$1 launched
    shift
    : >"$dir/stalls"
    (cd "$dir" && exec "$najcas" "$@" >stdout 2>stderr) &
    pid=$!
    launched=$(now_ns)
    case ${startup_stall:-} in
        early)
            at "$launched" 50
            stall 300 startup
            ;;
        window)
            # Stopped as soon as the window is seen: looked for without a pause between.
            while running "$pid" && [ $(($(now_ns) - launched)) -lt $((patience * 1000000000)) ]
            do
                window_of "$pid" && break
            done
            [ -n "$win" ] && stall 400 startup
            ;;
    esac
    if ! wait_window "$pid"; then
        fail "$dir: no window named NAJ... appeared; stderr: $(cat "$dir/stderr")"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=
        return 1
    fi
    xdotool windowfocus --sync "$win"
    started=$(now_ns)
}

record_hex() {  # file: its bytes in hex, or "missing"
    if [ -e "$1" ]; then od -An -tx1 -v "$1" | tr -d ' \n'; else echo missing; fi
}

# The demo the session wrote, replayed headless: it must give the live trace, whatever the
# machine did to the live game. Extra arguments go to the replay (shots).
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
    if ! cmp -s "$dir/$name.jsonl" "$dir/$name.replay.jsonl"; then
        fail "$dir: the replay of $name.demo gives another trace than the live run" \
            "(< live, > replay; the demo's clock: $(grep -Ev '^(key|#)' "$dir/$name.demo" |
                tr '\n' ' ')):"
        diff "$dir/$name.jsonl" "$dir/$name.replay.jsonl" | cut -c1-300 | head -20 >&2 || true
    fi
}

# The screenshot the program writes on PrintScreen: waits for its line on stdout and sets shot
# to its path (empty when none came).
screenshot() {  # dir, how many screenshots before this one
    local dir=$1 before=$2
    shot=
    xdotool key Print
    named() {
        shot=$(grep '^najcas: screenshot ' "$dir/stdout" | sed -n "$((before + 1))p" |
            sed 's/^najcas: screenshot //')
        [ -n "$shot" ]
    }
    wait_until "$patience" named ||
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

# Dumps the window as `name` once it shows another picture than the dump `still` (taken while
# the program stood stopped): the first picture the program drew after it went on.
capture_changed() {  # dir, name, still
    changed() {
        capture "$1" "$2" && ! cmp -s <(tail -c +2000 "$1/$3.xwd") <(tail -c +2000 "$1/$2.xwd")
    }
    wait_until "$patience" changed "$@" ||
        fail "$1: the window still showed what it showed while stopped"
}

# Dumps the window until it shows more than one colour: the first picture is the title screen
# (a slow start-up may take a while to draw it), which drops the keys pressed before it. Returns
# 1 when none came.
wait_title() {  # dir
    drawn() { capture "$1" title && ! pictures uniform "$1/title.xwd"; }
    wait_until "$patience" drawn "$1" && return 0
    fail "$1: the window showed nothing but one colour"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    return 1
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

# Plays the session `name` in a fresh directory, then checks what it kept.
play_session() {  # name (session_NAME and check_NAME are the functions)
    dir=$work/$phase/$1
    mkdir -p "$dir"
    "session_$1" || return 0
    "check_$1"
}

# The replay with a shot at every tick, which must give the live trace; then the pictures of the
# session against the shots of their moments.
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

# The window dumps name.xwd (with their name.when) as arguments of check_pictures.
dumps() {  # name, what, ...
    local a b
    while [ $# -gt 0 ]; do
        if read -r a b <"$dir/$1.when"; then
            printf '%s\n' "$2" "$dir/$1.xwd" "$a" "$b"
        else
            printf '%s\n' "$2" "" "" ""
        fi
        shift 2
    done
}

# Every stall of the session shows in its demo (tests/e2e/stalls.py).
check_stalls() {
    local report
    if report=$(python3 "$root/tests/e2e/stalls.py" check "$dir/live.demo" "$dir/live.jsonl" \
        "$dir/stalls" 2>&1); then
        say "$dir: $(echo "$report" | tr '\n' ';' | sed 's/;$//; s/;/; /g')"
    else
        fail "$dir: a stall left no trace in the demo: $report"
    fi
}

mtime() { [ -n "$1" ] && stat -c %.9Y "$1"; }

# Esc during play ends the program, and the last frame is the one that read it.
escape_in_play() {
    sent=$(now_ns)
    xdotool key Escape
    wait_end
    [ "$status" -eq 0 ] ||
        fail "$dir: Esc during play: status $status; stderr: $(cat "$dir/stderr")"
    local last
    last=$(grep -v '"event"' "$dir/live.jsonl" | tail -1)
    [[ $last == *'"result":"Quit"'* ]] ||
        fail "$dir: the session's last frame is not the one that read Esc: $last"
}

# Presses Esc up to `max` times, 1.5 s apart, until the program ends; sets presses, and status and
# took (ms after the last press) as wait_end does: a program that the presses did not end is
# waited for as long as the patience lasts.
escape_until_end() {  # max
    presses=0
    while [ "$presses" -lt "$1" ] && running "$pid"; do
        sent=$(now_ns)
        xdotool key Escape
        presses=$((presses + 1))
        while running "$pid" && [ $(($(now_ns) - sent)) -lt 1500000000 ]; do sleep 0.01; done
    done
    wait_end
}

# Esc during the rings: read in their rainbow half it ends the program; in the light-blue half it
# only leaves the screen, and the title screen takes the next one.
escape_in_rings() {
    escape_until_end 3
    [ "$status" -eq 0 ] ||
        fail "$dir: Esc after a game: status $status after $presses presses; stderr:" \
            "$(cat "$dir/stderr")"
    grep -q '"event":"gameover"' "$dir/live.jsonl" || fail "$dir: the session had no game over"
}

# The record file after a game that set a new best time: the best time saved, as two
# 16-bit numbers, minutes and tenths of seconds.
expect_saved_record() {
    local saved minutes tenths expect
    saved=$(trace saved "$dir/live.jsonl")
    if [ "$saved" = none ]; then
        fail "$dir: no record was saved after the game"
        return
    fi
    read -r minutes tenths <<<"$saved"
    expect=$(printf '%02x%02x%02x%02x' $((minutes & 255)) $((minutes >> 8)) $((tenths & 255)) \
        $((tenths >> 8)))
    [ "$(record_hex "$dir/NAJ.CAS")" = "$expect" ] ||
        fail "$dir: after a game of $minutes:$tenths tenths NAJ.CAS is" \
            "$(record_hex "$dir/NAJ.CAS"), not $expect"
}

# Title screen, a key, arrows and Esc during play: returns 1 when the session could not run.
session_play() {
    launch "$dir" --record live.demo --trace live.jsonl || return 1
    geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/^ *Geometry: //p')
    [ "$geometry" = 1280x960 ] ||
        fail "the window is $geometry, not 1280x960 (twice the picture, where the desktop has room)"
    at "$started" 1200
    wait_title "$dir" || return 1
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
    escape_in_play
    [ "$(record_hex "$dir/NAJ.CAS")" = 00000000 ] ||
        fail "after the first session NAJ.CAS is $(record_hex "$dir/NAJ.CAS"), not the new zero" \
            "record 00000000"
    pictures to-png "$dir/play.xwd" "$dir/play-window.png"
}

check_play() {
    local args
    mapfile -t args < <(dumps title "the window on the title screen" play "the window during play")
    check_pictures "$dir" \
        "the title screenshot" "$title_png" "$(mtime "$title_png")" "$(mtime "$title_png")" \
        "the screenshot during play" "$play_png" "$(mtime "$play_png")" "$(mtime "$play_png")" \
        "${args[@]}"
}

# A game played to its hit, a new best time, and Esc during the rings.
session_gameover() {
    printf '\0\0\12\0' >"$dir/NAJ.CAS"  # 0:01.0
    launch "$dir" --record live.demo --trace live.jsonl || return 1
    at "$started" 600
    wait_title "$dir" || return 1
    space_at=$(now_ns)
    xdotool key space
    # No key in play: the first ball hits the face at 0:02.0, a new best time; then rings.
    at "$space_at" 4500
    screenshot "$dir" 0
    rings_png=$shot
    capture "$dir" rings
    escape_in_rings
    [ "$(record_hex "$dir/NAJ.CAS")" = 00001400 ] ||
        fail "after a game of 0:02.0 NAJ.CAS is $(record_hex "$dir/NAJ.CAS"), not 00001400;" \
            "saved: $(trace saved "$dir/live.jsonl")"
    pictures to-png "$dir/rings.xwd" "$dir/rings-window.png"
}

check_gameover() {
    local args
    mapfile -t args < <(dumps rings "the window with the rings")
    check_pictures "$dir" \
        "the screenshot of the rings" "$rings_png" "$(mtime "$rings_png")" "$(mtime "$rings_png")" \
        "${args[@]}"
}

# Stopped while it starts, then a short game to Esc: the window's first picture is the title
# screen of its tick.
startup_session() {  # early or window (see launch)
    startup_stall=$1 launch "$dir" --record live.demo --trace live.jsonl || return 1
    wait_title "$dir" || return 1
    space_at=$(now_ns)
    xdotool key space
    at "$space_at" 950
    xdotool key Right
    at "$space_at" 1250
    capture "$dir" play
    at "$space_at" 1800
    escape_in_play
}
check_startup() {
    local args
    mapfile -t args < <(dumps title "the window's first picture" play "the window during play")
    check_pictures "$dir" "${args[@]}"
    check_stalls
}
session_startup_early() { startup_session early; }
check_startup_early() { check_startup; }
session_startup_window() { startup_session window; }
check_startup_window() { check_startup; }

# Stopped three times during play, for 150 to 400 ms (a frame waits at most a tick, so each stall
# makes edges come outside a wait), once with a key pressed and the window dumped while it stood
# still; the window a little after each stall.
session_stalls_play() {
    launch "$dir" --record live.demo --trace live.jsonl || return 1
    wait_title "$dir" || return 1
    space_at=$(now_ns)
    xdotool key space
    # Right sends the face to the right wall, where the first ball misses it; the next one comes
    # some 4.5 s into the game.
    at "$space_at" 950
    xdotool key Right
    at "$space_at" 1300
    stall_begin
    capture "$dir" during1
    stall_end 150 sure
    capture_changed "$dir" after1 during1
    at "$space_at" 1900
    stall_begin
    during_from=$stall_from
    capture "$dir" during2
    xdotool key Right
    stall_end 250 sure
    capture_changed "$dir" after2 during2
    at "$space_at" 2700
    stall_begin
    capture "$dir" during3
    stall_end 400 sure
    capture_changed "$dir" after3 during3
    at "$space_at" 3700
    escape_in_play
}
check_stalls_play() {
    local args a b
    read -r a b <"$dir/during2.when"
    mapfile -t args < <(dumps after1 "the window after the first stall" \
        after2 "the window after the second stall" after3 "the window after the third stall")
    # A stopped program draws nothing: the window shows the last picture before the stall.
    check_pictures "$dir" "${args[@]}" \
        "the window during the second stall" "$dir/during2.xwd" "$(seconds "$during_from")" "$b"
    check_stalls
}

# A game stopped near its hit and twice during the rings, 600 ms each: longer than any wait
# there (the beep of a new best time waits 8 ticks, the rings 4); the window during the first stall
# in the rings and after each.
session_stalls_rings() {
    printf '\0\0\12\0' >"$dir/NAJ.CAS"  # 0:01.0
    launch "$dir" --record live.demo --trace live.jsonl || return 1
    wait_title "$dir" || return 1
    space_at=$(now_ns)
    xdotool key space
    # No key in play: the first ball hits the face some 2 s into the game (the stall may come
    # before it), a new best time and its beep; then the rings.
    at "$space_at" 2900
    stall 600 sure
    at "$space_at" 4700
    stall_begin
    during_from=$stall_from
    capture "$dir" during1
    stall_end 600 sure
    capture_changed "$dir" after1 during1
    at "$space_at" 6000
    stall_begin
    capture "$dir" during2
    stall_end 600 sure
    capture_changed "$dir" after2 during2
    escape_in_rings
    expect_saved_record
}
check_stalls_rings() {
    local args a b
    read -r a b <"$dir/during1.when"
    mapfile -t args < <(dumps after1 "the window after the first stall in the rings" \
        after2 "the window after the second stall in the rings")
    check_pictures "$dir" "${args[@]}" \
        "the window during the first stall in the rings" "$dir/during1.xwd" \
        "$(seconds "$during_from")" "$b"
    check_stalls
}

window_sessions() {
    say "$phase: a session to Esc during play"
    play_session play
    say "$phase: a session to Esc after a game"
    play_session gameover
    say "$phase: stopped for 300 ms before the window is there"
    play_session startup_early
    say "$phase: stopped for 400 ms as soon as the window is there"
    play_session startup_window
    say "$phase: stopped three times during play"
    play_session stalls_play
    say "$phase: stopped near the hit and twice during the rings"
    play_session stalls_rings
}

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

ways_to_end() {
    for way in close SIGINT SIGTERM SIGHUP ctrl+c ctrl+break; do
        for state in title play gameover; do
            dir=$work/$phase/$way-$state
            mkdir -p "$dir"
            printf '\0\0\12\0' >"$dir/NAJ.CAS"  # 0:01.0
            launch "$dir" --record live.demo --trace live.jsonl || continue
            if [ "$state" = title ]; then
                at "$started" 1000
            else
                at "$started" 600
                wait_title "$dir" || continue
                space_at=$(now_ns)
                xdotool key space
                if [ "$state" = play ]; then at "$space_at" 1500; else at "$space_at" 4000; fi
            fi
            sent=$(now_ns)
            end_by "$way"
            if [ "$way/$state" = ctrl+break/title ]; then
                # The break is taken at the next key read, and the title screen reads no key
                # until one is pressed: a second in which a wrong program would end.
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
}

no_display() {
    say "no display"
    dir=$work/$phase/no-display
    mkdir -p "$dir"
    status=0
    (cd "$dir" && exec timeout "$patience" env -u DISPLAY "$najcas" >stdout 2>stderr) ||
        status=$?
    if [ "$status" -eq 124 ]; then
        fail "without a display the program was still running after $patience s (in a window" \
            "nobody sees?)"
    elif [ "$status" -ne 1 ]; then
        fail "without a display: status $status, not 1"
    fi
    if [ "$(wc -l <"$dir/stderr")" -ne 1 ] || ! grep -qi display "$dir/stderr"; then
        fail "without a display stderr is not one line about the display: $(cat "$dir/stderr")"
    fi
    [ ! -e "$dir/NAJ.CAS" ] || fail "without a display the program still made NAJ.CAS"
    say "no display: status $status: $(cat "$dir/stderr")"
}

no_sound() {
    say "no sound device"
    dir=$work/$phase/no-sound
    mkdir -p "$dir"
    export SDL_AUDIODRIVER=nonexistent-driver
    local launched=0
    launch "$dir" --record live.demo --trace live.jsonl && launched=1
    export SDL_AUDIODRIVER=dummy
    [ "$launched" -eq 1 ] || return 0
    at "$started" 600
    wait_title "$dir" || return 0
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
    compare_replay "$dir" live
    say "no sound device: $(cat "$dir/stderr"); $frames frames played"
}

## 4: a key held down.

# The key repeats some 25 times a second for `hold` seconds. Frames that came late are told by
# late lines in the demo (a loaded machine makes some); with the key held the game still keeps to
# its clock: it falls behind in fewer than half of its frames (a program that made every frame
# overrun would fall behind in all of them).
held_key() {
    say "$phase: the right arrow held down for $hold s"
    dir=$work/$phase/held
    mkdir -p "$dir"
    launch "$dir" --record live.demo --trace live.jsonl || return 0
    at "$started" 600
    wait_title "$dir" || return 0
    xdotool key space
    sleep 1
    xdotool keydown Right
    sleep "$hold"
    xdotool keyup Right
    # Up to 16 repeats still wait in the queue; the frames take one a tick.
    sleep 1
    escape_until_end 4
    [ "$status" -eq 0 ] || fail "after the held key: status $status after $presses presses of Esc"
    rights=$(grep -c ' right$' "$dir/live.demo" || true)
    [ "$rights" -ge $((hold * 5)) ] ||
        fail "only $rights right arrows entered the queue in $hold s: did X repeat the key?"
    first_right=$(awk '$1 == "key" && $3 == "right" {print $2; exit}' "$dir/live.demo")
    late=$(awk -v from="${first_right:-0}" '$1 == "late" && $2 >= from' "$dir/live.demo" |
        wc -l)
    held=$(grep -v '"event"' "$dir/live.jsonl" | sed -n 's/^{"tick":\([0-9]*\),.*/\1/p' |
        awk -v from="${first_right:-0}" '$1 >= from' | wc -l)
    [ $((2 * late)) -lt "$held" ] ||
        fail "with the key held the game fell behind its clock in $late of its $held frames"
    steady=$(trace steady "$dir/live.jsonl" "$dir/live.demo" 2>&1) ||
        fail "with the key held: $steady"
    compare_replay "$dir" live
    say "held key: $rights keys entered the queue; $steady; the clock passed edges outside a" \
        "wait $late times in the $held frames with the key held; Esc pressed $presses times," \
        "ended $took ms after the last"
}

## 5: the same on a loaded machine.

# A `yes` on every core (at most 16) and synced writes of 200 MB, one after the other.
load_machine() {
    local cores
    cores=$(nproc)
    [ "$cores" -le 16 ] || cores=16
    start_load "$cores"
    say "load: $cores yes and a loop of synced 200 MB writes (pids ${loaders[*]})"
}

phase=idle
mkdir -p "$work/$phase"
window_sessions
ways_to_end
no_display
no_sound
held_key

if [ "$load" != 0 ]; then
    phase=loaded
    mkdir -p "$work/$phase"
    load_machine
    sleep 1
    window_sessions
    held_key
    stop_load
fi

if [ "$failures" -gt 0 ]; then
    echo "run_e2e: $failures failures" >&2
    exit 1
fi
say "ok"
