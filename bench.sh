#!/usr/bin/env bash
# Release build, then runs the benchmarks under bench/ (all, or the one named).
# Each benchmark prints its figures as its last lines, "name: value".
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
./scripts/install-packages.sh
build="$root/build/release"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
for bench in "$build"/bench/bench_*; do
    name="$(basename "$bench")"; name="${name#bench_}"
    [[ $# -gt 0 && "$1" != "$name" ]] && continue
    echo "== $name"
    "$bench"
done
