#!/usr/bin/env bash
# The Kodi game add-on in Kodi itself: Debian's Kodi with its libretro wrapper
# (kodi-game-libretro) under Xvfb, in a home folder of the test's own, with the add-on as the
# packages install it (made by cpack from build/, unpacked; the core copied into the add-on's
# folder, where Kodi looks for the library of an add-on in the user's folder) and Kodi driven by
# its JSON-RPC interface (tests/kodi/rpc.py):
#  - Kodi finds the add-on, named NAJ ČAS, as a game client; enabled (with Kodi's libretro
#    wrapper, which a fresh profile holds disabled), it loads the core with the demo extension
#    and play on its own (standalone);
#  - a demo opened with Player.Open plays to its end in the core, whose program then ends and
#    closes the game: its trace is the headless trace (of the session after the reset that Kodi
#    makes as it starts a game);
#  - Kodi logs no error of the add-on, and saves states of the game by itself (it asks for the
#    size of a state once, as the game starts, before the core's session has begun).
# Sound goes to ALSA's null device. NAJCAS_BUILD=dir picks the build (default build). Missing
# tools are installed where that is possible; the test is skipped only when they cannot be. On
# failure the scratch directory is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${NAJCAS_BUILD:-$root/build}
source "$root/tests/e2e/packages.sh"
need_packages run_kodi kodi kodi-game-libretro xvfb
for built in "$build/najcas" "$build/najcas_libretro.so"; do
    if [ ! -e "$built" ]; then
        echo "run_kodi: $built is not built" >&2
        exit 1
    fi
done

work=$(mktemp -d)
xvfb=
pid=
failures=0
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "run_kodi: the run is in $work" >&2; fi
}
trap cleanup EXIT
fail() {
    echo "run_kodi: FAIL: $*" >&2
    failures=$((failures + 1))
}
say() { echo "run_kodi: $*"; }
source "$root/tests/e2e/desktop.sh"
start_xvfb 1280x720

# The add-on as the packages install it.
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    fail "cpack failed: $(tail -5 "$work/cpack.log")"
    exit 1
}
for deb in "$work"/out/kodi-game-libretro-najcas_*.deb "$work"/out/libretro-najcas_*.deb; do
    dpkg-deb -x "$deb" "$work/root"
done
addon=game.libretro.najcas
home=$work/home
mkdir -p "$home/.kodi/addons" "$home/.kodi/userdata"
cp -r "$work/root/usr/share/kodi/addons/$addon" "$home/.kodi/addons/"
(cd "$work/root/usr/lib/x86_64-linux-gnu/kodi/addons/$addon" &&
    cp -L najcas_libretro.so "$home/.kodi/addons/$addon/")

# Kodi's JSON-RPC on a free port, and sound into ALSA's null device.
free_port() {  # tcp or udp
    python3 -c 'import socket, sys; s = socket.socket(type=socket.SOCK_DGRAM if sys.argv[1] == "udp" else socket.SOCK_STREAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' "$1"
}
port=$(free_port tcp)
cat >"$home/.kodi/userdata/guisettings.xml" <<XML
<settings version="2">
    <setting id="services.esenabled">true</setting>
    <setting id="services.esport">$(free_port udp)</setting>
</settings>
XML
cat >"$home/.kodi/userdata/advancedsettings.xml" <<XML
<advancedsettings version="1.0">
    <jsonrpc><tcpport>$port</tcpport></jsonrpc>
</advancedsettings>
XML
echo 'pcm.!default { type null }' >"$home/.asoundrc"
rpc() { python3 "$root/tests/kodi/rpc.py" "$port" "$@"; }

# The demo: the first game of the autoplayer's long demo to tick 300.
demo=$work/short.demo
awk '/^end /{next} /^key /{if ($2 > 290) next} {print}' "$root/bench/long.demo" >"$demo"
echo "end 300" >>"$demo"
(cd "$work" && "$build/najcas" --play "$demo" --headless --trace headless.jsonl >headless.out 2>&1) ||
    fail "the headless run failed"

trace=$work/kodi.jsonl
# In the scratch folder, without a core dump: Debian's Kodi 20 may crash as it quits (in its
# event server), after the game and the add-on are gone.
(cd "$work" && ulimit -c 0 && HOME=$home NAJCAS_LIBRETRO_TRACE=$trace exec timeout "$patience" \
    kodi --standalone --windowing=x11 --audio-backend=alsa >"$work/kodi.out" 2>&1) &
pid=$!
log=$home/.kodi/temp/kodi.log
if ! wait_until "$patience" rpc JSONRPC.Ping >/dev/null; then
    fail "Kodi did not answer on its JSON-RPC port (see $work/kodi.out)"
    exit 1
fi

details=$(rpc Addons.GetAddonDetails "{\"addonid\":\"$addon\",\"properties\":[\"name\",\"installed\"]}") || true
if python3 -c 'import json, sys; a = json.loads(sys.argv[1])["addon"]; sys.exit(not (a["type"] == "kodi.gameclient" and a["name"] == "NAJ ČAS" and a["installed"]))' "$details" 2>/dev/null; then
    say "ok   Kodi lists the add-on: NAJ ČAS, a game client"
else
    fail "Kodi does not list the add-on as a game client: $details"
fi
# Kodi keeps add-ons it finds disabled until they are enabled, the libretro wrapper of a fresh
# profile too, of which it asks on its first start; the question, left open, would hold the game.
for needed in game.libretro "$addon"; do
    rpc Addons.SetAddonEnabled "{\"addonid\":\"$needed\",\"enabled\":true}" >/dev/null ||
        fail "Kodi did not enable $needed"
done
# Kodi's question on a disabled add-on (the Yes / No dialog), whenever it comes, is answered with
# the button it offers first (No: the wrapper is enabled already); the game's menu (the Game OSD),
# which Kodi opens over a game it starts on a fresh profile and which holds the game, is closed.
window() { rpc GUI.GetProperties '{"properties":["currentwindow"]}' | sed -n 's/.*"id": \([0-9]*\).*/\1/p'; }
answered() {
    local shown key
    shown=$(window)
    case $shown in
    10100) key=Input.Select ;;
    10822) key=Input.Back ;;
    *) return 0 ;;
    esac
    # Once, and then not again until it is gone: Back in the game itself would stop the game.
    rpc "$key" >/dev/null || true
    wait_until 10 eval '[ "$(window)" != "$shown" ]' || true
    return 1
}
# Kodi resets the core as it starts the game, so the trace is written anew for the session after
# the reset: the run is whole once the trace ends where the demo does.
ended_as_headless() {
    answered || true
    [ "$(tail -1 "$trace" 2>/dev/null)" = "$(tail -1 "$work/headless.jsonl")" ]
}
no_game() { [ "$(rpc Player.GetActivePlayers)" = "[]" ]; }
wait_until 10 answered || true
if rpc Player.Open "{\"item\":{\"file\":\"$demo\"}}" >/dev/null; then
    if wait_until "$patience" ended_as_headless; then
        if cmp -s "$trace" "$work/headless.jsonl"; then
            say "ok   the demo opened in Kodi plays to its end and gives the headless trace"
        else
            fail "the trace of the demo in Kodi differs from the headless trace"
        fi
        if wait_until "$patience" no_game; then
            say "ok   the program's end closes the game in Kodi"
        else
            fail "Kodi kept the game open after the program ended"
        fi
    else
        fail "the demo did not play to its end in Kodi (see $log and $trace)"
    fi
else
    fail "Kodi did not open the demo"
fi
for line in "GAME: Loaded DLL for $addon" "GAME: Valid extensions:    .demo" \
    "GAME: Supports standalone: true"; do
    grep -qF "$line" "$log" && say "ok   Kodi's log: $line" || fail "Kodi's log lacks \"$line\""
done
if errors=$(grep -F " error " "$log" | grep -F "$addon"); then
    fail "Kodi logged errors of the add-on: $errors"
else
    say "ok   no error of the add-on in Kodi's log"
fi
# Kodi saves a state of the game by itself every few seconds (a file of its own holding a picture
# and the core's state), into the room the core asked for before the game began.
saved=$(find "$home/.kodi/saves" -name '*.sav' -size +0 2>/dev/null | head -1)
if [ -n "$saved" ] && grep -aq "najcas-state [0-9]" "$saved"; then
    say "ok   Kodi saved a state of the game by itself ($(basename "$saved"), $(stat -c %s "$saved") bytes)"
else
    fail "Kodi saved no state of the game (${saved:-none}; $(grep -i 'savestate' "$log" | head -3))"
fi

kill -TERM "$pid" 2>/dev/null || true
sent=$(now_ns)
wait_end
if [ "$failures" -eq 0 ]; then
    say "all passed"
else
    exit 1
fi
