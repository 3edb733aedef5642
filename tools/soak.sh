#!/usr/bin/env bash
# The long soak: autoplayed games replayed by the real program for ten million frames, with
# every frame checked against the rules of play, the best time against the longest game, and the
# program's peak memory after a quarter of the session against its peak after the whole.
#
#   tools/soak.sh [BUILD_DIR [FRAMES]]      defaults: build-soak, 10000000
#
# It builds BUILD_DIR (Release, no window needed) when it is not there yet, then runs
#   NAJCAS_SOAK_FRAMES=FRAMES BUILD_DIR/najcas_tests --gtest_filter='Soak.*'
# which prints the frames, games and levels played and both peaks ("peak resident set: ...").
# Ten million frames (the autoplayer plays on to some 11.8 million) take about eight
# minutes on one core; the suite itself runs 200000.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-soak}
frames=${2:-10000000}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNAJCAS_SDL=OFF -DNAJCAS_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target najcas_tests >/dev/null
start=$(date +%s)
NAJCAS_SOAK_FRAMES=$frames "$build/najcas_tests" --gtest_filter='Soak.*'
echo "soak: $frames frames asked for, $(($(date +%s) - start)) s in all"
