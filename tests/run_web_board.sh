#!/usr/bin/env bash
# The page served by najcas-board (its site and its API from one origin), played in Chromium,
# Firefox and WebKit as tests/run_web.sh drives them: today's run, putting runs on the board,
# names and keys, the board's view, watching a run, a run kept offline (tests/web/board_cases.py
# says what each case checks). BUILD=dir picks the build (default build; its najcas-board and
# najcas). Missing tools are installed where that is possible; the test is skipped only when they
# cannot be, or when the board is not built. On failure the scratch directory is kept and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-$root/build}
board=$build/najcas-board
najcas=$build/najcas
packages=(emscripten chromium chromium-driver python3-selenium)
optional=(firefox-esr python3-websocket pulseaudio webkit2gtk-driver xvfb)

if [ ! -x "$board" ]; then
    echo "run_web_board: skipped: $board is not built (its libraries are missing; ./dev test installs them)"
    exit 0
fi
if [ ! -x "$najcas" ]; then
    echo "run_web_board: $najcas is not built" >&2
    exit 1
fi
missing() {
    local p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
    done
}
packages+=("${optional[@]}")
mapfile -t absent < <(missing)
if [ ${#absent[@]} -gt 0 ]; then
    runner=()
    [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1 && runner=(sudo -n)
    if [ "$(id -u)" -eq 0 ] || [ ${#runner[@]} -gt 0 ]; then
        echo "run_web_board: installing ${absent[*]}"
        "${runner[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
            --no-install-recommends "${absent[@]}" >/dev/null 2>&1 || true
    fi
    packages=("${packages[@]:0:${#packages[@]}-${#optional[@]}}")
    mapfile -t absent < <(missing)
    if [ ${#absent[@]} -gt 0 ]; then
        echo "run_web_board: skipped: ${absent[*]} could not be installed (./dev test installs them)"
        exit 0
    fi
fi

work=$(mktemp -d /tmp/najcas-web-board.XXXXXX)
. tests/web/null_sink.sh
trap stop_null_sink EXIT
start_null_sink "$work"
echo "run_web_board: building the site"
if ! web/build_site.sh "$build" build-web >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "run_web_board: the browser build failed; see $work" >&2
    exit 1
fi
if BOARD=$board /usr/bin/python3 tests/web/board_cases.py build-web/site "$najcas" "$work"; then
    rm -rf "$work"
    echo "run_web_board: all passed"
else
    echo "run_web_board: failures; everything compared is in $work" >&2
    exit 1
fi
