#!/usr/bin/env bash
# The window on a desktop: Xvfb at 1366x768 with openbox as the window manager, the real program
# driven by real X events (xdotool):
#  - full screen fills the largest 4:3 area, 1024x768, and what the X server shows in it is the
#    headless shot of the demo it kept at the same moment, scaled sharply as the window scales
#    it; the window has its icon;
#  - a session paused with the Pause key (a wait, any key) and by losing the focus (another
#    window activated): the title says so, the picture stands, the key that ends the pause is not
#    the game's, the game's clock did not move meanwhile, and the demo it kept replays to the
#    identical trace; Ctrl+F5 writes a screenshot named on stdout and in the title;
#  - that demo played live in the window: the title says a demo plays, and Esc ends it, as does
#    the close button;
#  - NAJ.CAS held by another process (flock), at start and at the save: the title says why the
#    game waits, Esc, the close button and SIGTERM end the program within a second or two, the
#    holder's file is never touched, and a holder that lets go gets the time saved.
#  - today's run (--daily): the title names the day, Esc ends it.
# NAJCAS=path picks the program (default build/najcas). On failure the scratch directory with
# every run's output is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
najcas=${NAJCAS:-$root/build/najcas}
pictures() { python3 "$root/tests/e2e/pictures.py" "$@"; }
sharp() { python3 "$root/tests/e2e/sharp.py" "$@"; }

for tool in Xvfb openbox xdotool xwd xprop xwininfo xlogo python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "run_window: skipped: $tool is not installed (./dev test installs it)"
        exit 0
    fi
done
if [ ! -x "$najcas" ]; then
    echo "run_window: $najcas is not built" >&2
    exit 1
fi

work=$(mktemp -d)
xvfb=
wm=
pid=
other=
failures=0
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$other" ] && kill "$other" 2>/dev/null
    [ -n "${holder:-}" ] && kill "$holder" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "run_window: the runs are in $work" >&2; fi
}
trap cleanup EXIT

fail() {
    echo "run_window: FAIL: $*" >&2
    failures=$((failures + 1))
}
say() { echo "run_window: $*"; }
source "$root/tests/e2e/desktop.sh"

start_xvfb 1366x768
export SDL_AUDIODRIVER=dummy
openbox >"$work/openbox.log" 2>&1 &
wm=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until "$patience" wm_ready || {
    fail "openbox did not start: $(cat "$work/openbox.log")"
    exit 1
}
say "Xvfb at 1366x768 on $DISPLAY, openbox managing"

# The program in the window, run in `dir`: sets pid, win (the window, focused), launched (a
# now_ns reading taken before the program started: its clock starts later) and started (once its
# window is there).
launch() {  # dir, program arguments...
    local dir=$1
    shift
    launched=$(now_ns)
    (cd "$dir" && exec "$najcas" --mute --record-file "$dir/NAJ.CAS" "$@" >stdout 2>stderr) &
    pid=$!
    if ! wait_window "$pid"; then
        fail "$dir: no window named NAJ... appeared; stderr: $(cat "$dir/stderr")"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=
        return 1
    fi
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    started=$(now_ns)
}

title() { xdotool getwindowname "$win" 2>/dev/null || true; }
title_has() { [[ "$(title)" == *"$1"* ]]; }
title_lacks() { [[ "$(title)" != *"$1"* ]]; }

# Waits for the window's title to contain (or, with "not", to lack) `text`; sets seen (a now_ns
# reading taken as soon as it did).
expect_title() {  # [not] text, what
    local check=title_has
    if [ "$1" = not ]; then
        check=title_lacks
        shift
    fi
    wait_until "$patience" "$check" "$1" || fail "$2: the title is \"$(title)\""
    seen=$(now_ns)
}

capture() {  # dir, name: dir/name.xwd and dir/name.when (wall-clock seconds before and after)
    local before
    before=$(now_s)
    xwd -id "$win" -silent >"$1/$2.xwd"
    echo "$before $(now_s)" >"$1/$2.when"
}

# Captures the window as `name` once it has settled on a picture of the game: more than one
# colour, the same in two dumps in a row (a window still taking its place shows what was
# there before). name.when spans both dumps.
capture_settled() {  # dir, name
    local dir=$1 name=$2
    capture "$dir" "$name.before"
    settled() {
        capture "$dir" "$name" &&
            if ! pictures uniform "$dir/$name.xwd" &&
                cmp -s <(tail -c +2000 "$dir/$name.before.xwd") <(tail -c +2000 "$dir/$name.xwd")
            then
                echo "$(cut -d' ' -f1 "$dir/$name.before.when") $(cut -d' ' -f2 "$dir/$name.when")" \
                    >"$dir/$name.when"
            else
                mv "$dir/$name.xwd" "$dir/$name.before.xwd"
                mv "$dir/$name.when" "$dir/$name.before.when"
                return 1
            fi
    }
    wait_until "$patience" settled || fail "$dir: the window did not settle on a picture"
}

replay() {  # dir, name: name.demo replayed headless must give name.jsonl; extra replay arguments
    local dir=$1 name=$2
    shift 2
    local status=0
    (cd "$dir" && "$najcas" --play "$name.demo" --headless --trace "$name.replay.jsonl" "$@" \
        >"$name.replay.out" 2>"$name.replay.err") || status=$?
    if [ "$status" -ne 0 ]; then
        fail "$dir: replaying $name.demo ended with status $status: $(cat "$dir/$name.replay.err")"
        return 1
    fi
    if grep -q '^# missed tick' "$dir/$name.demo"; then
        say "$dir: skipped the trace comparison: the live game missed tick edges"
        return 0
    fi
    cmp -s "$dir/$name.jsonl" "$dir/$name.replay.jsonl" || {
        fail "$dir: the replay of $name.demo gives another trace than the live run:"
        diff "$dir/$name.jsonl" "$dir/$name.replay.jsonl" | cut -c1-300 | head -20 >&2 || true
    }
}

## 1. Full screen at 1366x768.

dir=$work/full
mkdir -p "$dir"
if launch "$dir" --fullscreen --record live.demo --trace live.jsonl; then
    full_screen() {
        geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/^ *Geometry: //p')
        [ "$geometry" = 1366x768 ]
    }
    wait_until "$patience" full_screen ||
        fail "full screen: the window is $geometry, not 1366x768"
    # Read whole first: grep -q leaves at the first match, and the rest of the icon's pixels would
    # end xprop by SIGPIPE, which pipefail takes for a missing icon.
    icon=$(xprop -id "$win" _NET_WM_ICON)
    grep -q 'Icon (64 x 64)' <<<"$icon" ||
        fail "the window has no 64x64 icon: ${icon:0:200}"
    # Going full screen, the window shows what was there before until the game next looks at its
    # events and draws, which in its first moments may be a while: the picture compared is the
    # one the window has settled on a second after it first settled.
    capture_settled "$dir" title.first
    first_settled=$(cut -d' ' -f1 "$dir/title.first.when")
    a_second_on() { awk -v a="$first_settled" -v b="$(now_s)" 'BEGIN { exit !(b - a >= 1) }'; }
    wait_until "$patience" a_second_on
    capture_settled "$dir" title
    sent=$(now_ns)
    xdotool key Escape
    wait_end
    [ "$status" -eq 0 ] || fail "full screen: Esc: status $status; stderr: $(cat "$dir/stderr")"
    read -r a b <"$dir/title.when"
    first=$(($(pictures tick "$dir/live.demo" "$a") - 2))
    last=$(($(pictures tick "$dir/live.demo" "$b") + 2))
    if replay "$dir" live --shots "$dir/shots" --shot-every 1; then
        read -r x y w h factor < <(sharp fit 1366 768)
        [ "$x $y $w $h $factor" = "171 0 1024 768 2" ] ||
            fail "full screen at 1366x768 places the picture at $x $y $w $h from $factor"
        if tick=$(sharp match "$dir/title.xwd" "$dir/shots" "$first" "$last" 2>"$dir/match.err")
        then
            say "full screen: 1024x768 in the middle of 1366x768, sharply scaled, is the" \
                "headless shot of $tick"
        else
            fail "full screen: the window shows none of the headless shots $first..$last" \
                "scaled sharply: $(head -3 "$dir/match.err")"
        fi
    fi
    pictures to-png "$dir/title.xwd" "$dir/full-1366x768.png"
fi

## 2. Pause, focus pause and a screenshot in a window, kept as a demo and replayed.

dir=$work/pause
mkdir -p "$dir"
if launch "$dir" --record pause.demo --trace pause.jsonl; then
    expect_title not paused "a fresh window"
    # Another window takes the focus on the title screen: the game pauses.
    xlogo -geometry 200x200+10+10 >"$dir/xlogo.log" 2>&1 &
    other=$!
    logo=$(timeout "$patience" xdotool search --sync --all --onlyvisible --class xlogo \
        2>/dev/null | head -1) || true
    at "$started" 1000
    lost=$(now_ns)
    if [ -n "$logo" ]; then
        xdotool windowactivate --sync "$logo" 2>/dev/null || xdotool windowfocus --sync "$logo"
        expect_title paused "the game lost the focus"
    else
        fail "xlogo showed no window"
        seen=$lost
    fi
    # What surely was paused: from the title saying so to the key that ends the pause.
    paused_from=$seen
    at "$lost" 1500
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    xdotool key x
    back=$(now_ns)
    paused_ms=$(((back - paused_from) / 1000000))
    expect_title not paused "a key after the focus came back"
    kill "$other" 2>/dev/null || true
    wait "$other" 2>/dev/null || true
    other=
    # A game: the face hops, play starts; then Pause for 2 s during play.
    at "$back" 300
    space_at=$(now_ns)
    xdotool key space
    at "$space_at" 1000
    pause_at=$(now_ns)
    xdotool key Pause
    expect_title paused "Pause during play"
    paused_from=$seen
    capture "$dir" paused-early
    xdotool key ctrl+F5
    screenshot_named() {
        shot=$(sed -n 's/^najcas: screenshot //p' "$dir/stdout" | head -1)
        [ -n "$shot" ]
    }
    if ! wait_until "$patience" screenshot_named; then
        fail "Ctrl+F5 wrote no screenshot; stdout: $(cat "$dir/stdout")"
    else
        expect_title "$(basename "$shot")" "a screenshot"
        expect_title paused "a screenshot while paused"
    fi
    at "$pause_at" 2000
    capture "$dir" paused-late
    xdotool key x
    resumed=$(now_ns)
    paused_ms=$((paused_ms + (resumed - paused_from) / 1000000))
    expect_title not paused "a key after Pause"
    cmp -s <(tail -c +2000 "$dir/paused-early.xwd") <(tail -c +2000 "$dir/paused-late.xwd") ||
        fail "the picture moved while paused"
    at "$resumed" 300
    sent=$(now_ns)
    xdotool key Escape
    wait_end
    ended=$(now_ns)
    [ "$status" -eq 0 ] || fail "Esc after the pauses: status $status; stderr: $(cat "$dir/stderr")"
    # The keys that ended the pauses are not the game's: only space and Esc are in the demo.
    keys=$(sed -n 's/^key [0-9]* //p' "$dir/pause.demo" | tr '\n' ' ')
    [ "$keys" = "space esc " ] || fail "the demo's keys are \"$keys\", not \"space esc \""
    # The clock stood still while paused: the run lasted no more than its wall time (from before
    # the program started to after it ended) less the times it surely was paused, give or take
    # a few ticks of rounding. A slow machine only makes the run count less.
    end_tick=$(sed -n 's/^end //p' "$dir/pause.demo")
    allowed=$(((ended - launched) / 1000000 - paused_ms + 200))
    run_ms=$((end_tick * 10000 / 182))
    [ "$run_ms" -le "$allowed" ] ||
        fail "the run's clock went on while paused: $end_tick ticks ($run_ms ms) in" \
            "$(((ended - launched) / 1000000)) ms with $paused_ms ms paused"
    say "paused for $paused_ms ms of $(((ended - launched) / 1000000)) ms; the run counted" \
        "$end_tick ticks ($run_ms ms)"
    replay "$dir" pause && say "the paused session replays to its trace"
fi

## 3. A demo played live in the window: Esc and the close button end it. The demo would run for
## an hour and a half: a program that ignored them would still be running when the wait gives up.

long_demo=$work/long.demo
printf '%s\n' 'najcas-demo 1' 'start 10:00:00' 'record none' 'key 20 space' 'end 100000' \
    >"$long_demo"
for how in esc close; do
    dir=$work/play-$how
    mkdir -p "$dir"
    launch "$dir" --play "$long_demo" || continue
    expect_title demo "a demo playing"
    at "$started" 300
    sent=$(now_ns)
    if [ "$how" = esc ]; then
        xdotool key Escape
    else
        python3 "$root/tests/e2e/xclose.py" "$win"
    fi
    wait_end
    [ "$status" -eq 0 ] || fail "a live demo ended by $how: status $status"
done

## 4. Today's run in the window: the title names the UTC day it started on, and Esc ends it.

dir=$work/daily
mkdir -p "$dir"
day_before=$(date -u +%F)
if launch "$dir" --daily --record daily.demo; then
    day_after=$(date -u +%F)
    daily_title() { title_has "today's run, $day_before" || title_has "today's run, $day_after"; }
    wait_until "$patience" daily_title || fail "today's run: the title is \"$(title)\""
    shown=$(title)
    at "$started" 300
    sent=$(now_ns)
    xdotool key Escape
    wait_end
    [ "$status" -eq 0 ] || fail "today's run ended by Esc: status $status; stderr: $(cat "$dir/stderr")"
    grep -q '^start [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$' "$dir/daily.demo" ||
        fail "today's run's demo does not start at a whole second: $(head -3 "$dir/daily.demo")"
    say "today's run: the title is \"$shown\"; Esc ends it"
fi

## 5. A fatal error shown in a message box (the program has no terminal): SIGTERM closes it, and
## the program ends with the error's status, its report on stderr.

dir=$work/fatal
mkdir -p "$dir/NAJ.CAS"  # a folder where the record file should be: the first save fails
if launch "$dir"; then
    # The report on stderr, then the message box: a second window of that name beside the game's.
    box_shown() {
        grep -q 'NAJ.CAS' "$dir/stderr" &&
            [ "$(xwininfo -root -tree 2>/dev/null | grep -c '^ *0x[0-9a-f]* "NAJ')" -ge 2 ]
    }
    wait_until "$patience" box_shown || fail "no message box came; stderr: $(cat "$dir/stderr")"
    sent=$(now_ns)
    kill -TERM "$pid"
    wait_end
    [ "$status" -eq 1 ] || fail "the message box and SIGTERM: status $status after $took ms"
    grep -q 'NAJ.CAS: open failed: Is a directory' "$dir/stderr" ||
        fail "the fatal report is not on stderr: $(cat "$dir/stderr")"
    [ "$status" -eq 1 ] &&
        say "a fatal error's message box ends on SIGTERM ($took ms) with the error's status"
fi

## 5. NAJ.CAS held by another process: at start and at the save.

holder=
hold() {  # file: another process holds the lock on it until release
    # The holder is the sleep itself, which keeps the locked file open: killing it lets go.
    (exec 9>>"$1" && flock 9 && exec sleep 600) &
    holder=$!
    for _ in $(seq 1000); do
        flock -n "$1" true 2>/dev/null || return 0
        sleep 0.01
    done
    fail "flock did not take $1"
}
release() {
    if [ -n "$holder" ]; then
        kill "$holder" 2>/dev/null || true
        wait "$holder" 2>/dev/null || true
    fi
    holder=
}
# Waits up to `seconds` for the title to contain `text`.
await_title() {  # text, seconds, what
    local until=$(($(now_ns) + $2 * 1000000000))
    while [ "$(now_ns)" -lt "$until" ]; do
        [[ "$(title)" == *"$1"* ]] && return 0
        sleep 0.02
    done
    fail "$3: the title is \"$(title)\" after $2 s"
    return 1
}
waiting="held by another copy of the game"
record_hex() { od -An -tx1 "$1" | tr -d ' \n'; }

for case in start-esc start-close start-term save-esc save-release; do
    dir=$work/held-$case
    mkdir -p "$dir"
    printf '\0\0\0\0' >"$dir/NAJ.CAS"
    [ "${case%%-*}" = start ] && hold "$dir/NAJ.CAS"
    if ! launch "$dir"; then
        release
        continue
    fi
    if [ "${case%%-*}" = save ]; then
        # A game never steered: the first ball hits it about two seconds after the key, and the
        # game-over screen saves its time; the record is taken meanwhile.
        at "$started" 1500
        xdotool key space
        hold "$dir/NAJ.CAS"
    fi
    if ! await_title "$waiting" 20 "$case: NAJ.CAS held"; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=
        release
        continue
    fi
    sent=$(now_ns)
    case $case in
    *-esc) xdotool key Escape ;;
    *-close) python3 "$root/tests/e2e/xclose.py" "$win" ;;
    *-term) kill -TERM "$pid" ;;
    *-release)
        release
        # The save goes through: the title no longer waits; Esc leaves the game-over screen once
        # its beep has sounded (keys typed during the beep are dropped, as the game drops them).
        for _ in $(seq 1000); do
            [[ "$(title)" != *"$waiting"* ]] && break
            sleep 0.01
        done
        sent=$(now_ns)
        for _ in $(seq 50); do
            running "$pid" || break
            xdotool key Escape
            sleep 0.2
        done
        ;;
    esac
    wait_end
    [ "$status" -eq 0 ] || fail "$case: status $status; stderr: $(cat "$dir/stderr")"
    [ "$took" -lt 5000 ] || fail "$case: the program ended only $took ms after the request"
    saved=$(record_hex "$dir/NAJ.CAS")
    if [ "$case" = save-release ]; then
        [ "$saved" != 00000000 ] && [ "$(stat -c %s "$dir/NAJ.CAS")" -eq 4 ] ||
            fail "$case: the time was not saved once the holder let go: NAJ.CAS is $saved"
        grep -q "not saved" "$dir/stderr" && fail "$case: stderr says: $(cat "$dir/stderr")"
    else
        [ "$saved" = 00000000 ] || fail "$case: the held NAJ.CAS became $saved"
        if [ "$case" = save-esc ]; then
            grep -q "^najcas: the best time .* was not saved: .*NAJ.CAS was held by another copy" \
                "$dir/stderr" || fail "$case: the unsaved time is not told: $(cat "$dir/stderr")"
        fi
    fi
    release
    say "$case: NAJ.CAS held, the title said so; the program ended $took ms after the request," \
        "NAJ.CAS $saved"
done

if [ "$failures" -ne 0 ]; then
    echo "run_window: $failures failures" >&2
    exit 1
fi
say "all passed"
