#!/usr/bin/env bash
# Release build, then runs the benchmarks under bench/ (all, or the one named).
# Each benchmark prints its figures as its last lines, "name: value".
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
./scripts/build-release.sh
build="$root/build/release"
for bench in "$build"/bench/bench_*; do
    name="$(basename "$bench")"; name="${name#bench_}"
    [[ $# -gt 0 && "$1" != "$name" ]] && continue
    echo "== $name"
    "$bench"
done
