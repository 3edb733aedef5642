#!/usr/bin/env bash
# The browser version: built with emscripten, served on 127.0.0.1 and played in Debian's
# Chromium through chromedriver (python3-selenium), in Firefox ESR over WebDriver BiDi
# (tests/web/bidi.py, python3-websocket) and in WebKit (webkit2gtk-driver's MiniBrowser, on an
# Xvfb display of its own), each case in each engine (tests/web/engines.py; an engine that cannot
# emulate what a case needs says so and leaves just that out), their sound on a PulseAudio null
# sink of the test's own, against the native program's headless runs (tests/web/web_test.py says
# what each case checks). NAJCAS=path
# picks the native program (default build/najcas; its build directory's najcas_icon draws the
# icons). Missing tools are installed where that is possible; the test is skipped only when they
# cannot be. On failure the scratch directory with every picture, trace and demo compared is kept
# and named.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
najcas=${NAJCAS:-$root/build/najcas}
native_build=$(dirname "$najcas")
packages=(emscripten chromium chromium-driver python3-selenium)
# Firefox's and WebKit's cases are skipped, saying so, where these cannot be had.
optional=(firefox-esr python3-websocket pulseaudio webkit2gtk-driver xvfb)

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
        echo "run_web: installing ${absent[*]}"
        "${runner[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
            --no-install-recommends "${absent[@]}" >/dev/null 2>&1 || true
    fi
    packages=("${packages[@]:0:${#packages[@]}-${#optional[@]}}")
    mapfile -t absent < <(missing)
    if [ ${#absent[@]} -gt 0 ]; then
        echo "run_web: skipped: ${absent[*]} could not be installed (./dev test installs them)"
        exit 0
    fi
fi
if [ ! -x "$najcas" ]; then
    echo "run_web: $najcas is not built" >&2
    exit 1
fi

work=$(mktemp -d)
# The browsers' sound goes to a null sink of the test's own, ended at the exit.
. tests/web/null_sink.sh
trap stop_null_sink EXIT
start_null_sink "$work"
echo "run_web: building the site"
if ! web/build_site.sh "$native_build" build-web >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "run_web: the browser build failed; see $work" >&2
    exit 1
fi
# Debian's selenium is for Debian's python, whatever python3 comes first on the PATH.
# tests/web/web_test.py's cases in each engine, and the page as players meet it
# (tests/web/page_cases.py, every engine in turn), side by side, each in a folder of its own;
# each one's report is printed as it ends.
runs=(chromium firefox webkit page)
declare -A pids
for run in "${runs[@]}"; do
    mkdir -p "$work/$run"
    if [ "$run" = page ]; then
        /usr/bin/python3 tests/web/page_cases.py build-web/site "$najcas" "$work/$run" \
            >"$work/$run.log" 2>&1 &
    else
        WEB_ENGINE=$run /usr/bin/python3 tests/web/web_test.py build-web/site "$najcas" \
            "$work/$run" >"$work/$run.log" 2>&1 &
    fi
    pids[$run]=$!
done
status=0
for run in "${runs[@]}"; do
    wait "${pids[$run]}" || status=1
    cat "$work/$run.log"
done
if [ $status -eq 0 ]; then
    rm -rf "$work"
    echo "run_web: all passed"
else
    echo "run_web: failures; everything compared is in $work" >&2
    exit 1
fi
