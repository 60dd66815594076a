#!/usr/bin/env bash
# Runs every libFuzzer target in a build directory over its corpus.
#   run-fuzzers.sh BUILD_DIR SECONDS
# SECONDS 0 only replays the corpus; more fuzzes each target that long,
# keeping new inputs in a scratch copy of the corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"; seconds="${2:-0}"
for target in "$build"/fuzz/fuzz_*; do
    [[ -x "$target" ]] || continue
    name="$(basename "$target")"; name="${name#fuzz_}"
    corpus="$root/fuzz/corpus/$name"
    if (( seconds == 0 )); then
        "$target" -runs=0 "$corpus" 2>&1 | tail -n 2
    else
        scratch="$(mktemp -d)"
        cp -r "$corpus"/. "$scratch"/
        "$target" -max_total_time="$seconds" -max_len=65536 "$scratch" "$corpus" 2>&1 | tail -n 3
        rm -rf "$scratch"
    fi
done
