# What the window tests share, sourced by tests/run_*.sh: an X server of their own, the clock in
# nanoseconds, sleeping to a moment, whether a process still runs and waiting for it to end, and a
# busy machine. The
# sourcing script sets `work` (its scratch directory) and `failures` first, and defines `say` and
# `fail`.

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

# Waits for the program `pid` to end: sets status, and took (ms since `sent`, a now_ns reading). A
# program still running after 15 s is killed.
wait_end() {
    while running "$pid" && [ $(($(now_ns) - sent)) -lt 15000000000 ]; do sleep 0.01; done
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
    for _ in $(seq 100); do
        grep -q . "$work/display" 2>/dev/null && break
        sleep 0.1
    done
    if ! grep -q . "$work/display"; then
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
