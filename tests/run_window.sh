#!/usr/bin/env bash
# The window on a desktop: Xvfb at 1366x768 with openbox as the window manager, the real program
# driven by real X events (xdotool):
#  - full screen fills the largest 4:3 area, 1024x768, and what the X server shows in it is the
#    headless shot of the recorded demo at the same moment, scaled sharply as the window scales
#    it; the window has its icon;
#  - a session paused with the Pause key (a wait, any key) and by losing the focus (another
#    window activated): the title says so, the picture stands, the key that ends the pause is not
#    the game's, the game's clock did not move meanwhile, and the recorded demo replays to the
#    identical trace; Ctrl+F5 writes a screenshot named on stdout and in the title;
#  - that demo played live in the window: the title says a demo plays, and Esc ends it, as does
#    the close button.
# NAJCAS=path picks the program (default build/najcas). On failure the scratch directory with
# every run's output is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
najcas=${NAJCAS:-$root/build/najcas}
pictures() { python3 "$root/tests/e2e/pictures.py" "$@"; }
sharp() { python3 "$root/tests/e2e/sharp.py" "$@"; }

for tool in Xvfb openbox xdotool xwd xprop xlogo python3; do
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
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || {
    fail "openbox did not start: $(cat "$work/openbox.log")"
    exit 1
}
say "Xvfb at 1366x768 on $DISPLAY, openbox managing"

# The program in the window, run in `dir`: sets pid and win (the window, focused).
launch() {  # dir, program arguments...
    local dir=$1
    shift
    (cd "$dir" && exec "$najcas" --mute --record-file "$dir/NAJ.CAS" "$@" >stdout 2>stderr) &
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
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    started=$(now_ns)
}

title() { xdotool getwindowname "$win" 2>/dev/null || true; }

# Waits up to 3 s for the window's title to contain (or, with "not", to lack) `text`.
expect_title() {  # [not] text, what
    local negate=0
    if [ "$1" = not ]; then
        negate=1
        shift
    fi
    for _ in $(seq 300); do
        if [[ "$(title)" == *"$1"* ]]; then
            [ "$negate" -eq 0 ] && return 0
        else
            [ "$negate" -eq 1 ] && return 0
        fi
        sleep 0.01
    done
    fail "$2: the title is \"$(title)\""
}

capture() {  # dir, name: dir/name.xwd and dir/name.when (wall-clock seconds before and after)
    local before
    before=$(now_s)
    xwd -id "$win" -silent >"$1/$2.xwd"
    echo "$before $(now_s)" >"$1/$2.when"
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
    for _ in $(seq 300); do
        geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/^ *Geometry: //p')
        [ "$geometry" = 1366x768 ] && break
        sleep 0.01
    done
    [ "$geometry" = 1366x768 ] || fail "full screen: the window is $geometry, not 1366x768"
    xprop -id "$win" _NET_WM_ICON | grep -q 'Icon (64 x 64)' ||
        fail "the window has no 64x64 icon: $(xprop -id "$win" _NET_WM_ICON | head -c 200)"
    at "$started" 1500
    capture "$dir" title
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

## 2. Pause, focus pause and a screenshot in a window, recorded and replayed.

dir=$work/pause
mkdir -p "$dir"
if launch "$dir" --record pause.demo --trace pause.jsonl; then
    launched=$started
    expect_title not paused "a fresh window"
    # Another window takes the focus on the title screen: the game pauses.
    xlogo -geometry 200x200+10+10 >"$dir/xlogo.log" 2>&1 &
    other=$!
    logo=$(timeout 10 xdotool search --sync --all --onlyvisible --class xlogo 2>/dev/null |
        head -1) || true
    at "$launched" 1000
    lost=$(now_ns)
    if [ -n "$logo" ]; then
        xdotool windowactivate --sync "$logo" 2>/dev/null || xdotool windowfocus --sync "$logo"
        expect_title paused "the game lost the focus"
    else
        fail "xlogo showed no window"
    fi
    at "$lost" 1500
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    xdotool key x
    back=$(now_ns)
    paused_ms=$(((back - lost) / 1000000))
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
    capture "$dir" paused-early
    xdotool key ctrl+F5
    for _ in $(seq 300); do
        shot=$(sed -n 's/^najcas: screenshot //p' "$dir/stdout" | head -1)
        [ -n "$shot" ] && break
        sleep 0.01
    done
    if [ -z "$shot" ]; then
        fail "Ctrl+F5 wrote no screenshot; stdout: $(cat "$dir/stdout")"
    else
        expect_title "$(basename "$shot")" "a screenshot"
        expect_title paused "a screenshot while paused"
    fi
    at "$pause_at" 2000
    capture "$dir" paused-late
    xdotool key x
    resumed=$(now_ns)
    paused_ms=$((paused_ms + (resumed - pause_at) / 1000000))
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
    # The clock stood still while paused: the run lasted its wall time less the pauses (less
    # half a second each for the keys to arrive), not more.
    end_tick=$(sed -n 's/^end //p' "$dir/pause.demo")
    allowed=$(((ended - launched) / 1000000 - paused_ms + 1000))
    run_ms=$((end_tick * 10000 / 182))
    [ "$run_ms" -le "$allowed" ] ||
        fail "the run's clock went on while paused: $end_tick ticks ($run_ms ms) in" \
            "$(((ended - launched) / 1000000)) ms with $paused_ms ms paused"
    say "paused for $paused_ms ms of $(((ended - launched) / 1000000)) ms; the run counted" \
        "$end_tick ticks ($run_ms ms)"
    replay "$dir" pause && say "the paused session replays to its trace"
fi

## 3. The demo played live in the window: Esc and the close button end it.

for how in esc close; do
    [ -s "$work/pause/pause.demo" ] || break
    dir=$work/play-$how
    mkdir -p "$dir"
    launch "$dir" --play "$work/pause/pause.demo" || continue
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
    [ "$took" -lt 2000 ] || fail "a live demo ended by $how only after $took ms"
done

## 4. A fatal error shown in a message box (the program has no terminal): SIGTERM closes it, and
## the program ends with the error's status, its report on stderr.

dir=$work/fatal
mkdir -p "$dir/NAJ.CAS"  # a folder where the record should be: the first save fails
if launch "$dir"; then
    for _ in $(seq 50); do
        [ "$(xdotool search --onlyvisible --name '^NAJ' 2>/dev/null | wc -l)" -ge 1 ] &&
            grep -q 'NAJ.CAS' "$dir/stderr" && break
        sleep 0.1
    done
    sleep 0.5
    sent=$(now_ns)
    kill -TERM "$pid"
    wait_end
    [ "$status" -eq 1 ] || fail "the message box and SIGTERM: status $status after $took ms"
    [ "$took" -lt 2000 ] || fail "the message box ended only $took ms after SIGTERM"
    grep -q 'NAJ.CAS: open failed: Is a directory' "$dir/stderr" ||
        fail "the fatal report is not on stderr: $(cat "$dir/stderr")"
    [ "$status" -eq 1 ] && [ "$took" -lt 2000 ] &&
        say "a fatal error's message box ends on SIGTERM ($took ms) with the error's status"
fi

if [ "$failures" -ne 0 ]; then
    echo "run_window: $failures failures" >&2
    exit 1
fi
say "all passed"
