#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang and runs each for a short while on a
# copy of its seed corpus (fuzz/corpus/NAME), then once on every saved reproducer
# (fuzz/regressions/NAME). Any crash, sanitizer report, leak or time-out fails the run.
# Reproducers of findings not fixed yet are listed in fuzz/regressions/OPEN; they are run and
# reported, but fail the run only once they pass, as a reminder to take them off the list.
#   FUZZ_SECONDS=N  time per target (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
    echo "run_fuzz: skipped: clang is not installed (./dev test installs it)"
    exit 0
fi

BUILD=build-fuzz
SECONDS_EACH=${FUZZ_SECONDS:-10}
JOBS=$(nproc 2>/dev/null || echo 2)

echo "run_fuzz: building the fuzz targets in $BUILD"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DNAJCAS_FUZZ=ON -DNAJCAS_SDL=OFF -DNAJCAS_TESTS=OFF \
    -DNAJCAS_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$JOBS" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What a failed run found: the end of its log and the input that did it, printable from a CI log
# (base64) when it is small.
show_failure() {  # log, artifact dir
    tail -n 40 "$1" | sed 's/^/    /'
    local a
    for a in "$2"/crash-* "$2"/leak-* "$2"/timeout-* "$2"/oom-* "$2"/slow-unit-*; do
        [ -e "$a" ] || continue
        echo "    input $(basename "$a"), $(wc -c <"$a") bytes:"
        if [ "$(wc -c <"$a")" -le 4096 ]; then base64 -w 100 "$a" | sed 's/^/      /'; fi
    done
}

is_open() {  # name/file
    [ -f fuzz/regressions/OPEN ] && grep -qE "^$1([[:space:]]|$)" fuzz/regressions/OPEN
}

passed=0
failed=0
for src in fuzz/fuzz_*.cpp; do
    target=$(basename "$src" .cpp)
    name=${target#fuzz_}
    binary="$PWD/$BUILD/$target"
    dir="$work/$name"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$dir/corpus/"; fi

    ok=1
    if (cd "$dir" && "$binary" -max_total_time="$SECONDS_EACH" -timeout=5 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" corpus \
        >"$dir/log" 2>&1); then
        runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$dir/log")
        echo "run_fuzz: $name: ${runs:-?} inputs in ${SECONDS_EACH} s, no finding"
    else
        ok=0
        echo "run_fuzz: $name: FAILED"
        show_failure "$dir/log" "$dir/artifacts"
    fi

    if [ -d "fuzz/regressions/$name" ]; then
        count=0
        for input in "fuzz/regressions/$name"/*; do
            [ -f "$input" ] || continue
            id="$name/$(basename "$input")"
            count=$((count + 1))
            if "$binary" -timeout=5 -rss_limit_mb=2048 -artifact_prefix="$dir/artifacts/" "$input" \
                >"$dir/regression.log" 2>&1; then
                if is_open "$id"; then
                    ok=0
                    echo "run_fuzz: $id passes now: take it off fuzz/regressions/OPEN"
                fi
            elif is_open "$id"; then
                echo "run_fuzz: $id: known open finding, still there:"
                grep -m1 -E "runtime error|ERROR: |^fuzz_$name: " "$dir/regression.log" |
                    sed 's/^/    /' || true
            else
                ok=0
                echo "run_fuzz: $id: FAILED"
                tail -n 40 "$dir/regression.log" | sed 's/^/    /'
            fi
        done
        echo "run_fuzz: $name: $count saved reproducer(s) run"
    fi
    if [ $ok -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done

echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
