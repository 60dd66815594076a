#!/usr/bin/env bash
# Release build, then runs the benchmarks under bench/ (all, or the one named).
# Each benchmark prints its figures as its last lines, "name: value".
#   ./bench.sh           every benchmark
#   ./bench.sh NAME      one benchmark
#   ./bench.sh --help    this text and the benchmarks' names
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"

# The names, from the qor_benchmark(NAME ...) lines of bench/CMakeLists.txt.
names=($(sed -n 's/^qor_benchmark(\([a-z_0-9]*\) .*/\1/p' bench/CMakeLists.txt))

usage() {
    echo "usage: ./bench.sh [NAME]"
    echo "Makes the release build and runs every benchmark, or the one named."
    echo "A ratio named OURS_vs_BASELINE_ratio is our speed over the baseline's:"
    echo "above 1 ours is faster (README.md, Benchmarks, lists each figure)."
    echo "Benchmarks: ${names[*]}"
}

wanted=""
case "${1:-}" in
    "") ;;
    -h|--help) usage; exit 0 ;;
    *)
        for name in "${names[@]}"; do [[ "$1" == "$name" ]] && wanted="$1"; done
        if [[ -z "$wanted" ]]; then
            echo "bench.sh: no benchmark named \"$1\"" >&2
            usage >&2
            exit 2
        fi
        ;;
esac
(( $# <= 1 )) || { usage >&2; exit 2; }

./scripts/build-release.sh
build="$root/build/release"
for name in "${names[@]}"; do
    [[ -n "$wanted" && "$wanted" != "$name" ]] && continue
    echo "== $name"
    "$build/bench/bench_$name"
done
