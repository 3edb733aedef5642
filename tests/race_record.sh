#!/usr/bin/env bash
# Two copies of the game racing on one best-time file: each plays one game headless with
# --record-file on the same NAJ.CAS, one a game of 0:05.3, the other of 0:02.0, both started at
# once. Both read the file at start-up, before either game is over, so both see a time they beat
# and both save; whatever the order of their saves, the file must end with the longer time. The
# shorter game waits on the title screen for a different time in each trial, so that its save
# falls before, during and after the longer one's; every other trial begins with no file at all,
# so that both also race to create it.
#
# Each copy's own screens are as they always were: its summary says "new best time" exactly when
# its game beat the time it read, which the trace's "saved" event confirms.
#
#   tests/race_record.sh [NAJCAS]      NAJCAS: the program (default build/najcas)
#   TRIALS=N                           the number of trials (default 200)
set -euo pipefail
cd "$(dirname "$0")/.."

binary=${1:-build/najcas}
trials=${TRIALS:-200}
if [ ! -x "$binary" ]; then
    echo "race_record: no program at $binary (build it, or name it: tests/race_record.sh PATH)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The longer game: steered left at once, hit after 0:05.3. The shorter: never steered, hit by the
# first ball after 0:02.0, its game started after `wait` ticks on the title screen. Each run ends
# on its game-over screen, a few ticks after its save, before a title screen could save again.
printf 'najcas-demo 1\nstart 700001\nrecord none\nkey 5 space\nkey 8 left\nend 120\n' \
    >"$work/long.demo"
waits=(5 20 35 50 65 80 95 110 125 140)
for wait in "${waits[@]}"; do
    printf 'najcas-demo 1\nstart 700000\nrecord none\nkey %d space\nend %d\n' \
        "$wait" $((wait + 60)) >"$work/short-$wait.demo"
done
longer=$(printf '\0\0\065\0' | od -An -tx1 | tr -d ' \n')  # 0 minutes, 53 tenths

record="$work/NAJ.CAS"
both_saved=0
failures=0
for ((trial = 1; trial <= trials; trial++)); do
    wait=${waits[$((trial % ${#waits[@]}))]}
    rm -f "$record"
    if ((trial % 2 == 0)); then printf '\0\0\0\0' >"$record"; fi
    "$binary" --play "$work/long.demo" --headless --record-file "$record" \
        --trace "$work/long.jsonl" >"$work/long.out" 2>"$work/long.err" &
    long_pid=$!
    "$binary" --play "$work/short-$wait.demo" --headless --record-file "$record" \
        --trace "$work/short.jsonl" >"$work/short.out" 2>"$work/short.err" &
    short_pid=$!
    long_status=0
    short_status=0
    wait "$long_pid" || long_status=$?
    wait "$short_pid" || short_status=$?

    problem=""
    if [ "$long_status" -ne 0 ] || [ "$short_status" -ne 0 ]; then
        problem="exit statuses $long_status and $short_status: $(cat "$work/long.err" "$work/short.err")"
    elif [ "$(od -An -tx1 "$record" | tr -d ' \n')" != "$longer" ]; then
        problem="the file holds $(od -An -tx1 "$record" | tr -d '\n'), not the longer 0:05.3"
    else
        # Each summary as ever: its game, and "new best time" exactly where it saved.
        for game in long short; do
            line=$(head -n 1 "$work/$game.out")
            saved=$(grep -c '"event":"saved"' "$work/$game.jsonl" || true)
            case "$game:$saved:$line" in
                "long:1:game 1: 0:05.3 level 1 new best time") ;;
                "short:1:game 1: 0:02.0 level 1 new best time") ;;
                "short:0:game 1: 0:02.0 level 1") ;;
                *) problem="$game: summary \"$line\" with $saved saved event(s)" ;;
            esac
        done
        if grep -q '"event":"saved"' "$work/short.jsonl"; then both_saved=$((both_saved + 1)); fi
    fi
    if [ -n "$problem" ]; then
        failures=$((failures + 1))
        echo "race_record: trial $trial (title wait $wait): $problem"
    fi
done

echo "race_record: $trials trials, $both_saved with both copies saving, $failures failed"
[ "$failures" -eq 0 ]
