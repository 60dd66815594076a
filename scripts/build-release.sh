#!/usr/bin/env bash
# Installs what is missing and makes the release build in build/release.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-packages.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF \
    -DQOR_PLUGIN_TEST_KEY= >/dev/null
cmake --build "$root/build/release" -j "$(nproc)"
