#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and fuzzes each for SECONDS (default 60).
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
./scripts/install-packages.sh
fuzz="$root/build/fuzz"
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_LIBFUZZER=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$fuzz" -j "$(nproc)" --target fuzz_all
./scripts/run-fuzzers.sh "$fuzz" "${1:-60}"
