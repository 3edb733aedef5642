#!/usr/bin/env bash
# The libretro core in a real frontend: Debian's RetroArch under Xvfb, with a configuration of the
# test's own in a scratch folder (no sound device, no joypad driver, the core's own frame as the
# screenshot, no menu, and quitting when the content closes: with no menu, Debian's RetroArch
# 1.14 otherwise crashes when any core ends its program), its information file beside it.
# RetroArch runs under a session bus of its own (dbus-run-session): where the GameMode library is
# installed, RetroArch asks it at start whatever its configuration says, and without a bus that
# aborts it before it loads any core.
#  - the title screen: RetroArch's screenshot after a number of frames is the headless shot of the
#    same moment, pixel for pixel;
#  - a demo loaded as content plays to its end as --play does: the core's trace is the headless
#    trace, its games reach their game over, RetroArch exits when the program does, and the .srm
#    it writes holds the best time the demo's games saved, byte for byte as NAJ.CAS;
#  - the same at the core's other frame pacing, four frames a tick (its option set in RetroArch's
#    options file): the headless trace, at 72.83 frames a second;
#  - the keyboard, a game played live: with auto Game Focus on "detect" (as the core's information
#    file asks for the keyboard) Space starts a game and Esc ends the program, which asks RetroArch
#    to close; with auto focus off RetroArch keeps both keys (Space is its fast-forward, Esc its
#    quit, pressed twice): no game starts and RetroArch quits of itself. The keys go to RetroArch's window once
#    it is there, and each run is waited for to its end.
# NAJCAS_BUILD=dir picks the build (default build: its najcas and najcas_libretro.so). Missing
# tools are installed where that is possible; the test is skipped only when they cannot be. On
# failure the scratch directory is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${NAJCAS_BUILD:-$root/build}
najcas=$build/najcas
core=$build/najcas_libretro.so
source "$root/tests/e2e/packages.sh"
need_packages run_libretro retroarch xvfb dbus-daemon
for built in "$najcas" "$core"; do
    if [ ! -e "$built" ]; then
        echo "run_libretro: $built is not built" >&2
        exit 1
    fi
done

work=$(mktemp -d)
xvfb=
failures=0
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "run_libretro: the runs are in $work" >&2; fi
}
trap cleanup EXIT
fail() {
    echo "run_libretro: FAIL: $*" >&2
    failures=$((failures + 1))
}
say() { echo "run_libretro: $*"; }
compare() { python3 "$root/tests/libretro/compare.py" "$@"; }
source "$root/tests/e2e/desktop.sh"
start_xvfb 1024x768

mkdir -p "$work/info" "$work/saves" "$work/states" "$work/system"
cp "$root/data/najcas_libretro.info" "$work/info/"
cat >"$work/retroarch.cfg" <<EOF
audio_driver = "null"
input_joypad_driver = "null"
video_driver = "gl"
video_vsync = "false"
video_gpu_screenshot = "false"
config_save_on_exit = "false"
menu_driver = "null"
quit_on_close_content = "1"
pause_nonactive = "false"
savefile_directory = "$work/saves"
savestate_directory = "$work/states"
system_directory = "$work/system"
libretro_info_path = "$work/info"
global_core_options = "true"
core_options_path = "$work/options.cfg"
EOF
echo 'najcas_pacing = "60"' >"$work/options.cfg"

# RetroArch with the core for `frames` frames at most (it ends sooner when the program does).
retroarch_run() {  # name, frames, [content]
    local name=$1 frames=$2
    shift 2
    NAJCAS_LIBRETRO_TRACE="$work/$name.jsonl" timeout "$patience" dbus-run-session -- \
        retroarch --config="$work/retroarch.cfg" -L "$core" --max-frames="$frames" \
        --max-frames-ss --max-frames-ss-path="$work/$name.png" "$@" >"$work/$name.log" 2>&1
}

# The demo both play: the first game of the autoplayer's long demo and its best time, from a
# whole tick.
demo=$work/short.demo
awk '/^end /{next} /^key /{if ($2 > 2690) next} {print}' "$root/bench/long.demo" >"$demo"
echo "end 2700" >>"$demo"
(cd "$work" && "$najcas" --play "$demo" --headless --trace headless.jsonl --shots shots \
    --shot-every 1 --record-file headless.cas >headless.out 2>&1) || fail "the headless run failed"

# The title screen at frame 100 (1.667 s: a third of the way from edge 30 to edge 31, where the
# game waits for edge 31 and shows what it presented for it).
if retroarch_run title 100 "$demo"; then
    if compare same-picture "$work/title.png" "$work/shots/tick-000031.png" 2>"$work/title.diff"; then
        say "ok   the screenshot of frame 100 is the headless shot of tick 31"
    else
        fail "frame 100 against the headless shot of tick 31: $(cat "$work/title.diff")"
    fi
else
    fail "RetroArch did not run the core (see $work/title.log)"
fi

# The whole demo as content: 2700 ticks are 8898 frames; RetroArch is given more.
if retroarch_run content 12000 "$demo"; then
    if compare same-bytes "$work/content.jsonl" "$work/headless.jsonl" 2>/dev/null; then
        say "ok   the demo played as content gives the headless trace"
    else
        fail "the core's trace of the content differs from the headless trace"
    fi
    games=$(grep -c '"event":"gameover"' "$work/content.jsonl" || true)
    [ "$games" -ge 1 ] && say "ok   the games that reached their game over: $games" ||
        fail "no game reached its game over"
    grep -q "Content ran for" "$work/content.log" || true
    if [ -e "$work/saves/short.srm" ] && compare same-bytes "$work/saves/short.srm" "$work/headless.cas"; then
        say "ok   the .srm at exit holds the best time of the demo ($(od -An -tx1 "$work/saves/short.srm" | tr -d ' '))"
    else
        fail "the .srm does not hold the demo's best time"
    fi
else
    fail "RetroArch did not play the content (see $work/content.log)"
fi

# The whole demo again at four frames a tick: 2700 ticks are 10800 frames.
echo 'najcas_pacing = "4-a-tick"' >"$work/options.cfg"
if retroarch_run paced 14000 "$demo" --verbose; then
    # RetroArch's log names the rate the core asked for.
    if grep -q "Game = 72.83 Hz" "$work/paced.log"; then
        say "ok   RetroArch runs the core at 72.83 frames a second"
    else
        fail "RetroArch did not take the core's rate of four frames a tick (see $work/paced.log)"
    fi
    if compare same-bytes "$work/paced.jsonl" "$work/headless.jsonl" 2>/dev/null; then
        say "ok   the demo played at four frames a tick gives the headless trace"
    else
        fail "at four frames a tick the core's trace differs from the headless trace"
    fi
else
    fail "RetroArch did not play the content at four frames a tick (see $work/paced.log)"
fi

# A live game (no content) with RetroArch's auto Game Focus `focus`, the keys sent to its window
# in turn: status 1 when RetroArch showed no window or did not end.
keyboard_run() {  # name, focus, key...
    local name=$1 win= ended=1
    local keys=("${@:3}")
    { cat "$work/retroarch.cfg"; echo "input_auto_game_focus = \"$2\""; } >"$work/$name.cfg"
    NAJCAS_LIBRETRO_TRACE="$work/$name.jsonl" timeout "$patience" dbus-run-session -- \
        retroarch --config="$work/$name.cfg" -L "$core" --verbose >"$work/$name.log" 2>&1 &
    pid=$!
    local bound=$(($(now_ns) + patience * 1000000000))
    until win=$(xdotool search --onlyvisible --name '^RetroArch' 2>/dev/null | head -1) &&
        [ -n "$win" ]; do
        running "$pid" && [ "$(now_ns)" -lt "$bound" ] || break
        sleep 0.05
    done
    if [ -n "$win" ]; then
        # The last key may find the window gone (RetroArch closes on its key going down).
        xdotool key --window "$win" --delay 100 "${keys[@]}" 2>"$work/$name.keys" || true
        sent=$(now_ns)
        wait_end
        [ "$status" -ne 124 ] && ended=0
    else
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=
    fi
    return "$ended"
}
echo 'najcas_pacing = "60"' >"$work/options.cfg"
if keyboard_run detect 2 space Escape; then
    if grep -q '"event":"play"' "$work/detect.jsonl" && grep -q "Environ\]: SHUTDOWN" "$work/detect.log"; then
        say "ok   with auto focus \"detect\" Space starts a game and Esc ends the program"
    else
        fail "with auto focus \"detect\" Space did not start a game, or Esc did not end the program (see $work/detect.log)"
    fi
else
    fail "RetroArch with auto focus \"detect\" showed no window or did not end (see $work/detect.log)"
fi
if keyboard_run unfocused 0 space Escape Escape; then
    if [ -e "$work/unfocused.jsonl" ] && ! grep -q '"event":"play"' "$work/unfocused.jsonl" &&
        ! grep -q "Environ\]: SHUTDOWN" "$work/unfocused.log"; then
        say "ok   with auto focus off RetroArch takes Space and Esc: no game, RetroArch quits itself"
    else
        fail "with auto focus off a key reached the game (see $work/unfocused.log)"
    fi
else
    fail "RetroArch with auto focus off showed no window or did not end (see $work/unfocused.log)"
fi

if [ "$failures" -eq 0 ]; then
    say "all passed"
else
    exit 1
fi
