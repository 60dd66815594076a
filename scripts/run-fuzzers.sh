#!/usr/bin/env bash
# Runs every libFuzzer target in a build directory over its corpus.
#   run-fuzzers.sh BUILD_DIR SECONDS
# SECONDS 0 only replays the corpus; more fuzzes each target that long,
# keeping new inputs in a scratch copy of the corpus. A target that passes
# shows its last lines; one that fails shows its whole output (the crash and
# its stack), which also stays in BUILD_DIR/fuzz-logs/NAME.log. Every target
# runs; the script fails when any of them failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"; seconds="${2:-0}"
logs="$build/fuzz-logs"
mkdir -p "$logs"
failed=()
for target in "$build"/fuzz/fuzz_*; do
    [[ -x "$target" ]] || continue
    name="$(basename "$target")"; name="${name#fuzz_}"
    corpus="$root/fuzz/corpus/$name"
    log="$logs/$name.log"
    status=0
    if (( seconds == 0 )); then
        "$target" -runs=0 "$corpus" >"$log" 2>&1 || status=$?
    else
        scratch="$(mktemp -d)"
        cp -r "$corpus"/. "$scratch"/
        "$target" -max_total_time="$seconds" -max_len=65536 "$scratch" "$corpus" >"$log" 2>&1 ||
            status=$?
        rm -rf "$scratch"
    fi
    if (( status == 0 )); then
        tail -n 2 "$log"
    else
        echo "== fuzz target $name failed (exit status $status); its whole output:"
        cat "$log"
        failed+=("$name")
    fi
done
if (( ${#failed[@]} > 0 )); then
    echo "fuzz targets that failed: ${failed[*]} (output kept in $logs)" >&2
    exit 1
fi
