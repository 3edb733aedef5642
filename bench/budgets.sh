#!/usr/bin/env bash
# Measures najcas against its performance budgets and prints each figure with its budget:
#
#   bash bench/budgets.sh [BUILD_DIR]        (default build-perf; REPS=N live runs of each kind)
#
# a. frame cost: the Google Benchmark of a whole frame of play at levels 1 and 10;
# b. replay speed: --timedemo of bench/long.demo, against the same pixel work without the game
#    (najcas_replay_reference: the drawing operations of every frame of play of the demo's trace,
#    straight on a surface), runs taken in turn;
# c. live CPU under Xvfb: SDL alone presenting 18.2 pictures a second (najcas_live_baseline)
#    against the game in the same window, in play and over a whole session, runs taken in turn,
#    each of the game's against the baselines just before and after it;
# d. the clock: the tick log of a minute of live play;
# e. start-up to the title picture against SDL alone showing its first picture in the same
#    window (najcas_live_baseline --startup), runs taken in turn; peak resident memory live and
#    headless;
# f. the libretro core: retro_run of ten minutes of live play in the project's own frontend
#    (median and 99th percentile) beside the headless frame, and the load of a state saved after
#    those ten minutes, with the loads of the states after 1 and 60 minutes of play beside it.
#
# The machine may be shared, so every figure is a median of several runs taken in this one run,
# and the ones that a busy machine would decide are side by side with a baseline measured in turn
# with them: the live CPU and the replay as ratios, the start-up as a difference. The frame cost
# has no baseline; its runs and the replay's are spread over the whole script. The live figures
# need Xvfb (software OpenGL, llvmpipe, is then the renderer). About 4 minutes with REPS=1, 7.5
# with REPS=3 (the default), 11 with REPS=5.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build-perf}
REPS=${REPS:-3}
LIVE_SECONDS=30
LIVE_TICKS=547  # the first tick edge after 30 s
SCALE=2

work=$(mktemp -d /tmp/najcas-budgets-XXXXXX)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

say() { printf '==> %s\n' "$*"; }
for tool in cmake Xvfb "${CXX:-c++}"; do
    command -v "$tool" >/dev/null || { echo "budgets: $tool is needed" >&2; exit 1; }
done
summary=()
failures=0
# verdict KEY NAME VALUE BUDGET OK: one line of the summary table, which is in the order of KEY.
verdict() {
    local result=pass
    if [ "$5" != 1 ]; then
        result=FAIL
        failures=$((failures + 1))
    fi
    line "$1" "$2" "$3" budget "$4" "$result"
}
# line KEY NAME VALUE WORD LIMIT RESULT: a line of the figures and of the summary; a goal's line
# ("goal", its result in brackets) decides nothing.
line() {
    printf '    %-40s %-28s %-6s %-16s %s\n' "$2" "$3" "$4" "$5" "$6"
    summary+=("$1 $(printf '%-40s %-28s %-18s %s' "$2" "$3" "$5" "$6")")
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# calc EXPR: floating-point arithmetic; test EXPR: prints 1 when it holds.
calc() { awk "BEGIN {printf \"%.4g\", $1}"; }
holds() { awk "BEGIN {print ($1) ? 1 : 0}"; }
# A copy of demo FILE that ends at tick T.
cut_demo() { awk -v end="$2" '/^end/ {next} /^key/ && $2 > end {next} {print} END {print "end", end}' "$1"; }

# bench/measure_run.cpp runs a command and writes its CPU time, peak memory and wall time to
# OUT.usage ("cpu_s maxrss_kb wall_s"), its output to OUT.out and OUT.err.
measure() {
    "$work/measure_run" "$@" || {
        local status=$?
        echo "budgets: ${*:2} ended with status $status:" >&2
        cat "$1.err" >&2
        return "$status"
    }
}
usage() { cut -d' ' -f"$2" "$1.usage"; }

say "building $BUILD (Release)"
# Everything, so that the program finds whatever it loads beside it.
if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$BUILD" -j"$(nproc 2>/dev/null || echo 2)"; } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
fi
game=$(realpath "$BUILD/najcas")
"${CXX:-c++}" -O2 -std=c++20 -o "$work/measure_run" bench/measure_run.cpp

# a. and b. take one core and have no baseline to run beside them, so their runs are spread over
# the whole script: a spell of load on a shared machine then spoils some of them, not all.
frame_samples() {  # five repetitions of the whole frame; each one's time in us, per level
    "$BUILD/najcas_bench" --benchmark_filter='^BM_PlayFrame/' --benchmark_repetitions=5 \
        >"$work/frame.txt" 2>/dev/null
    for level in 1 10; do
        awk -v n="BM_PlayFrame/$level" '$1 == n {
            t = $2; if ($3 == "ns") t /= 1000; if ($3 == "ms") t *= 1000; print t}' \
            "$work/frame.txt" >>"$work/frame$level.samples"
    done
    echo "    frame of play (us), levels 1 and 10:" \
        "$(tail -n 5 "$work/frame1.samples" | tr '\n' ' ')/ $(tail -n 5 "$work/frame10.samples" | tr '\n' ' ')"
}
replays=0
# The replay saves four new best times, each with an fsync of its scratch record file; on a disk
# that others use they can add a tenth of a second to a run of 0.2 s, which would be the disk's
# figure, not the replay's. So the scratch file is kept in memory where there is a place for it.
replay_tmp=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then replay_tmp=/dev/shm; fi
# Runs of the replay and of its pixel work alone in turn, reference first and last: each replay
# is set against the mean of the references just before and just after it, which takes out a
# load that grows or fades while they run. One line per replay in replays.txt: frames/s, us a
# frame, peak memory, the two references' mean frames/s and the ratio.
references=0
reference_fps() {  # one run of the reference, numbered $1: its frames/s
    measure "$work/reference$1" "$BUILD/najcas_replay_reference" "$work/long.trace"
    sed -n 's/^reference: .*: \([0-9.]*\) frames\/s .*$/\1/p' "$work/reference$1.out"
}
replay_sample() {  # three replays between four references
    references=$((references + 1))
    local before after fps us ref k
    before=$(reference_fps "$references")
    for k in 1 2 3; do
        replays=$((replays + 1))
        TMPDIR=$replay_tmp measure "$work/replay$replays" "$game" --play bench/long.demo \
            --headless --timedemo
        read -r fps us < <(sed -n 's/^timedemo: .*: \([0-9.]*\) frames\/s (\([0-9.]*\) us\/frame)$/\1 \2/p' \
            "$work/replay$replays.out")
        references=$((references + 1))
        after=$(reference_fps "$references")
        ref=$(awk "BEGIN {printf \"%.0f\", ($before + $after) / 2}")
        echo "$fps $us $(usage "$work/replay$replays" 2) $ref $(calc "$fps / $ref")" >>"$work/replays.txt"
        before=$after
    done
    echo "    replays $((replays - 2)) to $replays (frames/s, beside the pixel work alone):" \
        "$(tail -n 3 "$work/replays.txt" | awk '{printf "%s / %s = %s; ", $1, $4, $5}')"
}

say "frame cost ($BUILD/najcas_bench) and replay speed ($game --play bench/long.demo --headless --timedemo, and $BUILD/najcas_replay_reference on its trace): runs now, between the live runs and at the end"
# The frames of play that the reference draws: the demo's trace, which is the same on every run.
"$game" --play bench/long.demo --headless --trace "$work/long.trace" >/dev/null
frame_samples
replay_sample
"$BUILD/najcas_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_filter='^BM_(LevelIndicator|BigClock|SmallClock|VerticalGridLine|BallCopyXor|FaceCopyXor|FloorPatchCopy)' \
    >"$work/steps.txt" 2>/dev/null
echo "    the steps of a frame (medians of 5):"
awk '$1 ~ /_median$/ {sub(/_median$/, "", $1); printf "      %-28s %s %s\n", $1, $2, $3}' "$work/steps.txt"
# What the program takes before it runs anything: itself and its libraries.
for i in 1 2 3; do measure "$work/loaded$i" "$game" --version; done
loaded_kb=$(for i in 1 2 3; do usage "$work/loaded$i" 2; done | median)

# c. to e. In a window on Xvfb.
display=
for n in $(seq 90 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=$n
        break
    fi
done
[ -n "$display" ] || { echo "budgets: no free X display" >&2; exit 1; }
say "starting Xvfb on :$display (1920x1080, the game and the baseline at ${SCALE}x)"
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
done
export DISPLAY=":$display" SDL_AUDIODRIVER=dummy

cut_demo bench/live_play.demo "$LIVE_TICKS" >"$work/play.demo"
cut_demo bench/live_session.demo "$LIVE_TICKS" >"$work/session.demo"
say "live CPU: $REPS x (baseline, play, session) and a last baseline, ${LIVE_SECONDS} s each"
for r in $(seq "$REPS"); do
    measure "$work/base$r" "$BUILD/najcas_live_baseline" --scale "$SCALE" --seconds "$LIVE_SECONDS"
    measure "$work/play$r" "$game" --scale "$SCALE" --play "$work/play.demo"
    measure "$work/session$r" "$game" --scale "$SCALE" --play "$work/session.demo"
    printf '    run %s: CPU s (peak kB): baseline %s (%s), play %s (%s), session %s (%s)\n' "$r" \
        "$(usage "$work/base$r" 1)" "$(usage "$work/base$r" 2)" \
        "$(usage "$work/play$r" 1)" "$(usage "$work/play$r" 2)" \
        "$(usage "$work/session$r" 1)" "$(usage "$work/session$r" 2)"
    replay_sample
done
last_base=$((REPS + 1))
measure "$work/base$last_base" "$BUILD/najcas_live_baseline" --scale "$SCALE" \
    --seconds "$LIVE_SECONDS"
echo "    last baseline: CPU $(usage "$work/base$last_base" 1) s (peak $(usage "$work/base$last_base" 2) kB)"
live_median() {  # kind, field, runs
    for r in $(seq "${3:-$REPS}"); do usage "$work/$1$r" "$2"; done | median
}
# Each run of the game against the mean of the baselines just before and just after it, which
# takes out a load that comes or goes between the runs; the figure is the median of these.
live_ratio() {  # kind
    for r in $(seq "$REPS"); do
        calc "$(usage "$work/$1$r" 1) * 2 / ($(usage "$work/base$r" 1) + $(usage "$work/base$((r + 1))" 1))"
        echo
    done | median
}
base_cpu=$(live_median base 1 "$last_base")
play_cpu=$(live_median play 1)
session_cpu=$(live_median session 1)
echo "    medians: baseline $base_cpu s, play $play_cpu s, session $session_cpu s of CPU in ${LIVE_SECONDS} s"
ratio=$(live_ratio play)
verdict c1 "live CPU in play / baseline" "$ratio ($play_cpu s)" "<= 1.15" "$(holds "$ratio <= 1.15")"
ratio=$(live_ratio session)
verdict c2 "live CPU over a session / baseline" "$ratio ($session_cpu s)" "<= 0.8" \
    "$(holds "$ratio <= 0.8")"

say "clock: the tick log of $game --play bench/live_play.demo (62 s, 60 of them in play)"
measure "$work/clock" "$game" --scale "$SCALE" --play bench/live_play.demo \
    --tick-log "$work/ticks.log"
awk '!/^#/ {print $3 - $2}' "$work/ticks.log" >"$work/late.txt"
sort -g "$work/late.txt" | awk '{v[NR] = $1} END {
    p = int(NR * 0.99); if (p < NR * 0.99) p++
    printf "%d %.3f %.3f %.3f\n", NR, v[int((NR + 1) / 2)] / 1e6, v[p] / 1e6, v[NR] / 1e6}' \
    >"$work/clock.txt"
read -r edges late_median late_p99 late_max <"$work/clock.txt"
drift=$(tail -n 1 "$work/late.txt" | awk '{printf "%.3f", $1 / 1e6}')
echo "    $edges edges: lateness median $late_median ms, p99 $late_p99 ms, max $late_max ms; last edge $drift ms"
verdict d1 "tick edge lateness, p99" "$late_p99 ms" "<= 1 ms" "$(holds "$late_p99 <= 1")"
verdict d2 "drift (last edge late by)" "$drift ms" "<= 1 ms" "$(holds "$drift <= 1 && $drift >= 0")"

say "start-up: $game in a new window to its title picture, against SDL alone to its first picture ($BUILD/najcas_live_baseline --startup), 11 runs of each in turn"
# Without a demo the run is on the live clock. A run stopped by SIGTERM ends in a wait, on a tick
# edge, so the next would start at the same phase of the clock as the last; each of the game's
# runs waits 5 ms more than the one before, and the runs see the phases a player gets, evenly.
# Which of a pair comes first alternates.
first_picture() {  # the us after exec that a run's probe printed
    sed -n 's/^[a-z_]*: first picture \([0-9]*\) us after exec$/\1/p' "$1.err" | head -n 1 | grep . ||
        { echo "budgets: $1 printed no first picture:" >&2; cat "$1.err" >&2; exit 1; }
}
for i in $(seq 11); do
    for side in $(if [ $((i % 2)) = 1 ]; then echo base game; else echo game base; fi); do
        if [ "$side" = base ]; then
            measure "$work/startbase$i" --probe --stop 5 "$BUILD/najcas_live_baseline" \
                --scale "$SCALE" --startup
        else
            sleep "0.$(printf '%03d' $(((i * 5) % 55)))"
            measure "$work/start$i" --probe --stop 1.5 "$game" --scale "$SCALE" \
                --record-file "$work/NAJ.CAS"
        fi
    done
    game_us=$(first_picture "$work/start$i")
    base_us=$(first_picture "$work/startbase$i")
    echo "$game_us $base_us $((game_us - base_us))" >>"$work/startup.txt"
    echo "    run $i: $(awk -v g="$game_us" -v b="$base_us" 'BEGIN {printf "game %.1f ms, SDL alone %.1f ms: %+.1f ms", g / 1000, b / 1000, (g - b) / 1000}')"
done
start_ms() { cut -d' ' -f"$1" "$work/startup.txt" | median | awk '{printf "%.1f", $1 / 1000}'; }
start_game=$(start_ms 1)
start_base=$(start_ms 2)
start_more=$(start_ms 3)
start_max=$(cut -d' ' -f3 "$work/startup.txt" | sort -g | tail -n 1 | awk '{printf "%.1f", $1 / 1000}')
echo "    medians: game $start_game ms, SDL alone $start_base ms; the game's more, median $start_more ms, max $start_max ms"
verdict e1 "start-up to the title, more than SDL" "$start_more ms ($start_game / $start_base)" \
    "<= 60 ms" "$(holds "$start_more <= 60")"

say "the last runs of the frame cost and the replay"
frame_samples
replay_sample
for level in 1 10; do
    us=$(median <"$work/frame$level.samples")
    verdict "a$level" "frame of play, level $level" "$us us" "<= 20 us" "$(holds "$us <= 20")"
done
fps=$(cut -d' ' -f1 "$work/replays.txt" | median)
usf=$(cut -d' ' -f2 "$work/replays.txt" | median)
ref=$(cut -d' ' -f4 "$work/replays.txt" | median)
ratio=$(cut -d' ' -f5 "$work/replays.txt" | median)
# 0.6 is the goal of 70,000 frames/s on the machine of docs/performance.md, whose reference runs at about
# 117,000 frames/s when it is quiet: the game and its services may take two thirds as long again
# as their pixels. The absolute figure is shown beside it; the ratio decides.
verdict b1 "replay / its pixel work alone" "$ratio ($fps / $ref)" ">= 0.6" "$(holds "$ratio >= 0.6")"
line b2 "replay of bench/long.demo" "$fps frames/s" goal ">= 70000/s" \
    "$(if [ "$(holds "$fps >= 70000")" = 1 ]; then echo "(goal met)"; else echo "(goal not met)"; fi)"
echo "    ($usf us a frame; medians of $(wc -l <"$work/frame1.samples") repetitions of the frame and of $replays replays, each beside its references)"

say "libretro core: $BUILD/najcas_libretro_bench (ten minutes of live play in the project's own frontend, frames back to back and one every 2 ms)"
# The frame of play headless, beside it: the libretro frame adds the picture's conversion to
# XRGB8888 (of the runs that changed) and the frame's sound.
if [ -x "$BUILD/najcas_libretro_bench" ]; then
    "$BUILD/najcas_libretro_bench" "$BUILD/najcas_libretro.so" 10 >"$work/libretro.txt"
    "$BUILD/najcas_libretro_bench" "$BUILD/najcas_libretro.so" 2 2 10,60 1 >"$work/libretro_paced.txt"
    cat "$work/libretro.txt" "$work/libretro_paced.txt" | sed 's/^/    /'
    median_us=$(sed -n 's/.*retro_run median \([0-9.]*\) us.*/\1/p' "$work/libretro.txt")
    p99_us=$(sed -n 's/.*p99 \([0-9.]*\) us.*/\1/p' "$work/libretro.txt")
    load_ms=$(sed -n 's/.*loads in \([0-9.]*\) ms.*/\1/p' "$work/libretro.txt")
    state_ms() { sed -n "s/^libretro: a state after $1 min of play .*: loaded in \([0-9.]*\) ms.*/\1/p" "$work/libretro.txt"; }
    headless_us=$(median <"$work/frame1.samples")
    line f1 "libretro frame, median" "$median_us us" goal "<= $headless_us us + sound" \
        "$(if [ "$(holds "$median_us <= $headless_us + 10")" = 1 ]; then echo "(goal met)"; else echo "(goal not met)"; fi)"
    verdict f2 "libretro frame, p99" "$p99_us us" "< 100 us" "$(holds "$p99_us < 100")"
    verdict f3 "libretro state after 10 min, load" "$load_ms ms" "< 50 ms" "$(holds "$load_ms < 50")"
    # Beside it, how the load grows with the session's length.
    line f4 "libretro state after 1 min, load" "$(state_ms 1) ms" "" "" "(beside f3)"
    line f5 "libretro state after 60 min, load" "$(state_ms 60) ms" "" "" "(beside f3)"
fi

say "peak memory"
base_kb=$(live_median base 2 "$last_base")
play_kb=$(live_median play 2)
headless_kb=$(cut -d' ' -f3 "$work/replays.txt" | median)
ratio=$(calc "$play_kb / $base_kb")
verdict e2 "peak memory live / baseline" "$ratio ($play_kb kB)" "<= 1.1" "$(holds "$ratio <= 1.1")"
verdict e3 "peak memory, headless replay" "$headless_kb kB" "< 8 MB" \
    "$(holds "$headless_kb < 8 * 1024")"
echo "    (of which $loaded_kb kB is the program and its libraries loaded: $game --version)"

echo
echo "Summary ($(date -u +%Y-%m-%dT%H:%MZ), $(nproc 2>/dev/null || echo '?') CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)):"
printf '%-40s %-28s %-18s %s\n' figure value budget result
printf '%s\n' "${summary[@]}" | sort -k1,1 | cut -d' ' -f2-
[ "$failures" -eq 0 ]
