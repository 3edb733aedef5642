#!/usr/bin/env bash
# The libretro core in GNOME's frontend library: Debian's retro-gtk, driven by a small program of
# the test's own (tests/retro_gtk/drive_core.c, built here against libretro-gtk-1-dev) under Xvfb.
# The core and its descriptor are installed as the libretro-najcas package installs them, and
# found as GNOME Games finds them: by the descriptor in LIBRETRO_PLUGIN_PATH.
#  - the descriptor: a game named NAJ ČAS whose module is beside it;
#  - a demo as content: the picture of frame 100 is the headless shot of tick 31; the whole demo
#    gives the headless trace, ends the program in the frame it ends in RetroArch, and the save
#    RAM holds the best time its games saved, byte for byte as NAJ.CAS;
#  - the game played: Space on the keyboard widget and B, A and Start on the pad start a game,
#    Left and the D-pad's left send the face sliding left;
#  - a state saved in play, loaded in the same session and in a new one, gives the same picture
#    sixty frames on as the session that went on, and that picture is not the one at the save;
#  - save RAM given to the core before its first frame: the title is the headless title with
#    that best time.
# NAJCAS_BUILD=dir picks the build (default build). Missing tools are installed where possible;
# the test is skipped only when they cannot be. On failure the scratch directory is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${NAJCAS_BUILD:-$root/build}
najcas=$build/najcas
source "$root/tests/e2e/packages.sh"
need_packages run_retro_gtk libretro-gtk-1-dev retro-runner xvfb
for built in "$najcas" "$build/najcas_libretro.so"; do
    if [ ! -e "$built" ]; then
        echo "run_retro_gtk: $built is not built" >&2
        exit 1
    fi
done

work=$(mktemp -d)
xvfb=
failures=0
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "run_retro_gtk: the runs are in $work" >&2; fi
}
trap cleanup EXIT
fail() {
    echo "run_retro_gtk: FAIL: $*" >&2
    failures=$((failures + 1))
}
say() { echo "run_retro_gtk: $*"; }
compare() { python3 "$root/tests/libretro/compare.py" "$@"; }
source "$root/tests/e2e/desktop.sh"
start_xvfb 1024x768

# The core's package's files, installed under a scratch root.
DESTDIR="$work/root" cmake --install "$build" --prefix /usr --component libretro >/dev/null
cores="$work/root/usr/lib/x86_64-linux-gnu/libretro"
# shellcheck disable=SC2046
cc -O1 -Wall -Wextra -Werror -o "$work/drive_core" "$root/tests/retro_gtk/drive_core.c" \
    $(pkg-config --cflags --libs retro-gtk-1 gtk+-3.0)

# drive_core in the scratch folder (its saves land there), its trace in NAME.jsonl, what it says
# in NAME.out and its log (and the core process's) in NAME.log.
drive() {  # name, drive_core arguments...
    local name=$1
    shift
    (cd "$work" && LIBRETRO_PLUGIN_PATH="$cores" NAJCAS_LIBRETRO_TRACE="$work/$name.jsonl" \
        timeout 120 ./drive_core "$@" >"$name.out" 2>"$name.log")
}
events() { { grep -o '"event":"[a-z]*"' "$work/$1.jsonl" || true; } | cut -d'"' -f4 | tr '\n' ' '; }

# The demo: the first game of the autoplayer's long demo and its best time, from a whole tick.
demo=$work/short.demo
awk '/^end /{next} /^key /{if ($2 > 2690) next} {print}' "$root/bench/long.demo" >"$demo"
echo "end 2700" >>"$demo"
(cd "$work" && "$najcas" --play "$demo" --headless --trace headless.jsonl --shots shots \
    --shot-every 1 --record-file headless.cas >headless.out 2>&1) || fail "the headless run failed"

# The descriptor, and the demo's title at frame 100 (a third of the way from edge 30 to 31).
if drive title --content "$demo" frames 100 shot title.png; then
    grep -qx "descriptor najcas.libretro" "$work/title.out" && grep -qx "name NAJ ČAS" "$work/title.out" &&
        grep -qx "module $cores/najcas_libretro.so" "$work/title.out" &&
        say "ok   the descriptor najcas.libretro: the game NAJ ČAS, its module beside it" ||
        fail "the descriptor: $(cat "$work/title.out")"
    compare same-picture "$work/title.png" "$work/shots/tick-000031.png" 2>"$work/title.diff" &&
        say "ok   the picture of frame 100 is the headless shot of tick 31" ||
        fail "frame 100 against the headless shot of tick 31: $(cat "$work/title.diff")"
else
    fail "retro-gtk did not run the core: $(tail -3 "$work/title.log")"
fi

# The whole demo (8898 frames; the program ends in the next), and its save RAM before the end.
if drive content --content "$demo" frames 8880 save-ram content.srm frames 200; then
    compare same-bytes "$work/content.jsonl" "$work/headless.jsonl" 2>/dev/null &&
        say "ok   the demo played as content gives the headless trace" ||
        fail "the core's trace of the content differs from the headless trace"
    grep -q "^stopped in frame 8899: " "$work/content.out" &&
        say "ok   the program ends in frame 8899, as in RetroArch" ||
        fail "the end: $(grep stopped "$work/content.out" || echo "it did not end")"
    compare same-bytes "$work/content.srm" "$work/headless.cas" 2>/dev/null &&
        say "ok   the save RAM holds the demo's best time ($(od -An -tx1 "$work/content.srm" | tr -d ' '))" ||
        fail "the save RAM does not hold the demo's best time"
else
    fail "the demo as content: $(tail -3 "$work/content.log")"
fi

# The game played, by the keyboard widget and by the pad: what starts a game, what slides left.
# The title looks at the keys every few ticks, when depends on the time of day the session
# started: 100 frames (30 ticks) after the key is always past its next look.
while read -r name how start left; do
    if drive "$name" frames 120 "$how" down "$start" frames 3 "$how" up "$start" frames 100 \
        "$how" down "$left" frames 3 "$how" up "$left" frames 10; then
        seen=$(events "$name")
        if [[ $seen == "title play "* ]] && grep -q '"faceVelocity":-' "$work/$name.jsonl"; then
            say "ok   $how $start starts a game, $how $left slides the face left"
        else
            fail "$how $start then $how $left: the events $seen"
        fi
    else
        fail "$how $start: $(tail -3 "$work/$name.log")"
    fi
done <<'EOF'
key-space key space Left
pad-b pad b left
pad-a pad a left
pad-start pad start left
EOF

# A state saved in play, loaded in the session that took it and in a new one.
if drive state frames 120 key down space frames 2 key up space frames 100 save-state play.state \
    shot at-save.png frames 60 shot went-on.png load-state play.state frames 60 shot same.png &&
    drive state-new frames 1 load-state play.state frames 60 shot new.png; then
    if compare same-picture "$work/went-on.png" "$work/at-save.png" 2>/dev/null; then
        fail "the game stood still after the save: the state test shows nothing"
    fi
    for loaded in same new; do
        compare same-picture "$work/$loaded.png" "$work/went-on.png" 2>"$work/$loaded.diff" &&
            say "ok   the state loaded in the $loaded session: the picture 60 frames on is the same" ||
            fail "the state loaded in the $loaded session: $(cat "$work/$loaded.diff")"
    done
else
    fail "the state: $(tail -3 "$work/state.log" "$work/state-new.log")"
fi

# Save RAM given before the first frame: the title shows that best time, as the headless program
# shows it with the same NAJ.CAS.
printf 'najcas-demo 1\nstart 1\nrecord %s\nend 40\n' "$(od -An -tx1 "$work/headless.cas" | tr -d ' \n')" \
    >"$work/record.demo"
(cd "$work" && "$najcas" --play record.demo --headless --shots record-shots --shot-every 1 \
    >record.out 2>&1) || fail "the headless run with the record failed"
if drive ram load-ram headless.cas frames 100 shot ram.png; then
    compare same-picture "$work/ram.png" "$work/record-shots/tick-000031.png" 2>"$work/ram.diff" &&
        say "ok   with the save RAM loaded, the title is the headless title with that NAJ.CAS" ||
        fail "the title with the save RAM: $(cat "$work/ram.diff")"
else
    fail "the save RAM: $(tail -3 "$work/ram.log")"
fi

if [ "$failures" -eq 0 ]; then
    say "all passed"
else
    exit 1
fi
