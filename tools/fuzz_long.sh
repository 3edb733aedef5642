#!/usr/bin/env bash
# A long fuzzing session: builds the libFuzzer targets as tests/run_fuzz.sh does, runs every target
# for a fixed number of inputs (all targets at once, one process each) on a copy of its seed
# corpus, and prints for each the inputs run, the time taken, the speed, the corpus it grew and
# what it found. The grown corpora, the logs and any crashing input stay in the output directory.
#   FUZZ_RUNS=N     inputs per target (default 1000000)
#   FUZZ_OUT=DIR    where to keep it all (default build-fuzz/long-<date>)
#   FUZZ_TARGETS="demo shape_string ..."  only these
#   tools/fuzz_long.sh [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build-fuzz
RUNS=${FUZZ_RUNS:-1000000}
OUT=${FUZZ_OUT:-$BUILD/long-$(date +%Y%m%d-%H%M%S)}
JOBS=$(nproc 2>/dev/null || echo 2)
ROOT=$PWD

command -v clang++ >/dev/null 2>&1 || {
    echo "fuzz_long: clang is not installed" >&2
    exit 1
}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DNAJCAS_FUZZ=ON -DNAJCAS_SDL=OFF -DNAJCAS_TESTS=OFF \
    -DNAJCAS_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$JOBS" >/dev/null

if [ -n "${FUZZ_TARGETS:-}" ]; then
    read -r -a names <<<"$FUZZ_TARGETS"
else
    names=()
    for src in fuzz/fuzz_*.cpp; do
        t=$(basename "$src" .cpp)
        names+=("${t#fuzz_}")
    done
fi

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
echo "fuzz_long: $RUNS inputs for each of ${names[*]}; output in $OUT"

pids=()
for name in "${names[@]}"; do
    dir="$OUT/$name"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$dir/corpus/"; fi
    (
        cd "$dir"
        start=$(date +%s.%N)
        status=0
        "$ROOT/$BUILD/fuzz_$name" -runs="$RUNS" -timeout=5 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$@" corpus >log 2>&1 ||
            status=$?
        end=$(date +%s.%N)
        echo "$status $start $end" >result
    ) &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

printf '%-14s %10s %9s %9s %7s %8s  %s\n' target inputs seconds inputs/s corpus rss_mb result
failed=0
for name in "${names[@]}"; do
    dir="$OUT/$name"
    read -r status start end <"$dir/result"
    stat() { sed -n "s/^stat::$1: *//p" "$dir/log"; }
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
    runs=$(stat number_of_executed_units)
    speed=$(awk -v r="${runs:-0}" -v s="$seconds" 'BEGIN { printf "%.0f", (s > 0 ? r / s : 0) }')
    corpus=$(find "$dir/corpus" -type f | wc -l)
    if [ "$status" -eq 0 ]; then
        result="no finding"
    else
        failed=1
        found=$(grep -m1 -E "runtime error|ERROR: |SUMMARY|^fuzz_$name: " "$dir/log" || true)
        result="FOUND (exit $status): ${found:-see log}; inputs in $dir/artifacts"
    fi
    printf '%-14s %10s %9s %9s %7s %8s  %s\n' "$name" "${runs:-?}" "$seconds" "$speed" "$corpus" \
        "$(stat peak_rss_mb)" "$result"
done
exit $failed
