#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test with ctest. When clang is
# present the fuzz targets are also built with libFuzzer and run over their corpora.
#   ./test.sh            incremental build, then all tests
#   ./test.sh --clean    build from nothing (what CI does)
#   ./test.sh -R regex   only the tests whose names match
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"

clean=0
ctest_args=()
for arg in "$@"; do
    case "$arg" in
        --clean) clean=1 ;;
        *) ctest_args+=("$arg") ;;
    esac
done

./scripts/install-packages.sh

build="$root/build/test"
(( clean )) && rm -rf "$build" "$root/build/fuzz"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DQOR_BUILD_BENCH=OFF \
    -DQOR_PLUGIN_TEST_KEY="$root/tests/data/plugin_test_public.pem"
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${ctest_args[@]}"

if command -v clang++ >/dev/null && (( ${#ctest_args[@]} == 0 )); then
    fuzz="$root/build/fuzz"
    cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_LIBFUZZER=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build "$fuzz" -j "$(nproc)" --target fuzz_all
    ./scripts/run-fuzzers.sh "$fuzz" 0
fi
