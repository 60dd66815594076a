#!/usr/bin/env bash
# The scripts at the root, as a person calls them: bench.sh lists its
# benchmarks and refuses an unknown one (both before building anything),
# package.sh refuses an unknown option, and the fuzz runner shows the whole
# output of a target that fails.
#   scripts_test.sh SOURCE_DIR
set -euo pipefail
root="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# bench.sh --help names every benchmark of bench/CMakeLists.txt.
status=0
"$root/bench.sh" --help >"$scratch/help.txt" 2>&1 || status=$?
(( status == 0 )) || fail "bench.sh --help exited with $status"
for name in $(sed -n 's/^qor_benchmark(\([a-z_0-9]*\) .*/\1/p' "$root/bench/CMakeLists.txt"); do
    grep -qw -- "$name" "$scratch/help.txt" || fail "bench.sh --help does not name $name"
done

# An unknown benchmark is an error that says so.
status=0
"$root/bench.sh" no_such_benchmark >"$scratch/unknown.txt" 2>&1 || status=$?
(( status == 2 )) || fail "bench.sh no_such_benchmark exited with $status, not 2"
grep -q 'no benchmark named "no_such_benchmark"' "$scratch/unknown.txt" ||
    fail "bench.sh does not name the unknown benchmark"

# package.sh refuses an unknown option before building anything.
status=0
"$root/package.sh" --no-such-option >"$scratch/package.txt" 2>&1 || status=$?
(( status == 2 )) || fail "package.sh --no-such-option exited with $status, not 2"
grep -q 'unknown option "--no-such-option"' "$scratch/package.txt" || fail "package.sh does not name the unknown option"

# A fuzz target that fails keeps all of its output; the others still run.
mkdir -p "$scratch/fuzz_build/fuzz"
printf '#!/bin/sh\nfor i in $(seq 40); do echo "frame $i"; done\nexit 1\n' \
    >"$scratch/fuzz_build/fuzz/fuzz_packet"
printf '#!/bin/sh\necho "Done 3 runs"\n' >"$scratch/fuzz_build/fuzz/fuzz_utf8"
chmod +x "$scratch/fuzz_build/fuzz/"fuzz_*
status=0
"$root/scripts/run-fuzzers.sh" "$scratch/fuzz_build" 0 >"$scratch/fuzz.txt" 2>&1 || status=$?
(( status != 0 )) || fail "run-fuzzers.sh succeeded although a target failed"
for line in "frame 1" "frame 40" "Done 3 runs" "fuzz targets that failed: packet"; do
    grep -qx -- ".*$line.*" "$scratch/fuzz.txt" || fail "run-fuzzers.sh output lacks \"$line\""
done

# The session screenshots need a build: without one the script names what
# is missing and writes no picture.
status=0
"$root/scripts/session-screenshots.sh" "$scratch/no_build" >"$scratch/screens.txt" 2>&1 || status=$?
(( status == 1 )) || fail "session-screenshots.sh without a build exited with $status, not 1"
grep -q "no_build/bin/qordesk is missing (build it first)" "$scratch/screens.txt" ||
    fail "session-screenshots.sh does not name the missing program"

if (( failures > 0 )); then
    echo "--- outputs"; cat "$scratch"/*.txt
    exit 1
fi
echo "the scripts behave"
