#!/usr/bin/env bash
# Plays every demo of the tree headless with two builds of the program and compares what they
# write: the shots, the traces, the WAVs, the printed lines and the status, byte for byte.
#   tools/same_outputs.sh OLD_NAJCAS NEW_NAJCAS [WORK_DIR]
# A change that should leave the game as it was must leave this silent.
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
work=${3:-$(mktemp -d)}
here=$(cd "$(dirname "$0")/.." && pwd)
demos=("$here"/bench/*.demo "$here"/fuzz/corpus/demo/*.demo)
for side in old new; do
    bin=$old
    [ "$side" = new ] && bin=$new
    for demo in "${demos[@]}"; do
        name=$(basename "$demo" .demo)
        out="$work/$side/$name"
        mkdir -p "$out/shots"
        status=0
        (cd "$out" && "$bin" --play "$demo" --headless --shots shots --shot-every 25 \
            --trace trace.jsonl --audio-out sound.wav >stdout.txt 2>stderr.txt) || status=$?
        echo "$status" >"$out/status"
    done
done
if diff -r "$work/old" "$work/new"; then
    echo "same outputs for ${#demos[@]} demos ($work)"
else
    echo "outputs differ ($work)" >&2
    exit 1
fi
