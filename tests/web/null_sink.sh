# Sourced by the browser scripts: a PulseAudio server of their own with one null sink, which the
# browsers play to (Firefox plays only to a sound server).
#   start_null_sink DIR   starts it in DIR and exports PULSE_SERVER (nothing where pulseaudio
#                         is missing or does not start)
#   stop_null_sink        ends it
null_sink_pid=
start_null_sink() {
    local dir=$1
    command -v pulseaudio >/dev/null 2>&1 || return 0
    mkdir -p "$dir/pulse" "$dir/home"
    HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config PULSE_RUNTIME_PATH=$dir/pulse \
        pulseaudio --daemonize=no --exit-idle-time=-1 --system=false --disallow-exit -n \
        -L "module-native-protocol-unix auth-anonymous=1" \
        -L "module-null-sink sink_name=web rate=48000" >"$dir/pulse.log" 2>&1 &
    null_sink_pid=$!
    # The socket, or the server gone; a server that is neither after two minutes is stuck.
    local waited=0
    while [ ! -S "$dir/pulse/native" ] && kill -0 "$null_sink_pid" 2>/dev/null &&
        [ "$waited" -lt 1200 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if [ -S "$dir/pulse/native" ]; then export PULSE_SERVER=unix:$dir/pulse/native; fi
}
stop_null_sink() {
    if [ -n "$null_sink_pid" ]; then
        kill "$null_sink_pid" 2>/dev/null && wait "$null_sink_pid" 2>/dev/null
        null_sink_pid=
    fi
    true
}
