#!/usr/bin/env bash
# The libretro core in a real frontend: Debian's RetroArch under Xvfb, with a configuration of the
# test's own in a scratch folder (no sound device, no joypad driver, the core's own frame as the
# screenshot, no menu, and quitting when the content closes: with no menu, Debian's RetroArch
# 1.14 otherwise crashes when any core ends its program), its information file beside it.
#  - the title screen: RetroArch's screenshot after a number of frames is the headless shot of the
#    same moment, pixel for pixel;
#  - a demo loaded as content plays to its end as --play does: the core's trace is the headless
#    trace, its games reach their game over, RetroArch exits when the program does, and the .srm
#    it writes holds the best time the demo's games saved, byte for byte as NAJ.CAS.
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
need_packages run_libretro retroarch xvfb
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
EOF

# RetroArch with the core for `frames` frames at most (it ends sooner when the program does).
retroarch_run() {  # name, frames, [content]
    local name=$1 frames=$2
    shift 2
    NAJCAS_LIBRETRO_TRACE="$work/$name.jsonl" timeout 120 retroarch --config="$work/retroarch.cfg" \
        -L "$core" --max-frames="$frames" --max-frames-ss \
        --max-frames-ss-path="$work/$name.png" "$@" >"$work/$name.log" 2>&1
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

if [ "$failures" -eq 0 ]; then
    say "all passed"
else
    exit 1
fi
