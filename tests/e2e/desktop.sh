# What the window tests share, sourced by tests/run_*.sh: an X server of their own, the clock in
# nanoseconds, sleeping to a moment, waiting for a condition, whether a process still runs and
# waiting for it to end or for its window, and a busy machine. The sourcing script sets `work`
# (its scratch directory) and `failures` first, and defines `say` and `fail`.
#
# Every wait here waits for what it is about (a window mapped, a line written, a process ended)
# and gives up only after `patience` seconds (TEST_PATIENCE, default 120): far longer than a slow
# or loaded machine takes, so that only a stuck run fails. Nothing is asserted about how fast
# anything came; the benchmarks measure that.

patience=${TEST_PATIENCE:-120}

now_ns() { date +%s%N; }
now_s() { date +%s.%N; }
seconds() { printf '%d.%09d' $(($1 / 1000000000)) $(($1 % 1000000000)); }  # of nanoseconds

# Sleeps until `ms` milliseconds after the mark (a now_ns reading).
at() {  # mark, ms
    local left=$(($1 + $2 * 1000000 - $(now_ns)))
    [ "$left" -gt 0 ] && sleep "$(seconds "$left")"
    return 0
}

process_state() {  # pid: R, S, T, Z, ... (empty when gone)
    local state=
    read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" || true
    echo "$state"
}

running() {  # pid: alive and not yet a zombie
    local state
    state=$(process_state "$1")
    [ -n "$state" ] && [ "$state" != Z ]
}

# Polls `command...` every 10 ms until it succeeds; status 1 when it still fails after `seconds`.
wait_until() {  # seconds, command...
    local bound=$(($(now_ns) + $1 * 1000000000))
    shift
    until "$@"; do
        [ "$(now_ns)" -lt "$bound" ] || return 1
        sleep 0.01
    done
}

# The visible window named NAJ... of the process `pid`: sets win (empty when there is none).
window_of() {  # pid
    win=$(xdotool search --all --onlyvisible --pid "$1" --name '^NAJ' 2>/dev/null | head -1) ||
        true
    [ -n "$win" ]
}

# Waits for the window of the process `pid`: sets win; status 1 (win empty) when the process
# ended without one or none came within the patience.
wait_window() {  # pid
    local bound=$(($(now_ns) + patience * 1000000000))
    until window_of "$1"; do
        running "$1" && [ "$(now_ns)" -lt "$bound" ] || return 1
        sleep 0.02
    done
}

# Waits for the program `pid` to end: sets status, and took (ms since `sent`, a now_ns reading,
# for the report only). A program still running after the patience is stuck: it is killed, and
# its status is that of the kill.
wait_end() {
    wait_until "$patience" eval '! running "$pid"' || true
    took=$((($(now_ns) - sent) / 1000000))
    running "$pid" && kill -KILL "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
}

# An X server on a free display, WIDTHxHEIGHT: sets xvfb (its pid) and exports DISPLAY. Ends the
# script when the server does not start.
start_xvfb() {  # WIDTHxHEIGHT
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    if ! wait_until "$patience" grep -q . "$work/display"; then
        cat "$work/xvfb.log" >&2
        fail "Xvfb did not start"
        exit 1
    fi
    DISPLAY=:$(head -1 "$work/display")
    export DISPLAY
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# A loaded machine: `count` busy `yes` processes and a loop of synced 200 MB writes into the
# scratch directory, one after the other. Their pids are kept in `loaders` (the sourcing script
# declares it, and its clean-up kills what is left).
start_load() {  # count
    local i
    for i in $(seq "$1"); do
        yes >/dev/null &
        loaders+=($!)
    done
    (
        writer=
        trap '[ -n "$writer" ] && kill "$writer" 2>/dev/null; exit 0' TERM
        while :; do
            dd if=/dev/zero of="$work/load.bin" bs=1M count=200 conv=fsync status=none &
            writer=$!
            wait "$writer" || true
        done
    ) &
    loaders+=($!)
}
stop_load() {
    local loader
    for loader in ${loaders[@]+"${loaders[@]}"}; do
        kill "$loader" 2>/dev/null || true
        wait "$loader" 2>/dev/null || true
    done
    loaders=()
    rm -f "$work/load.bin"
}
