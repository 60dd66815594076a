#!/usr/bin/env bash
# Sets up and runs QOR Glint on this machine.
# Today the runtime foundation is built (the library that every part of the
# program stands on); the relay server and the desk and client programs are
# not there yet, so this script builds what exists and says so. Once they are,
# it starts a local relay with a desk and a client that join one session.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
./scripts/build-release.sh
build="$root/build/release"
programs=(qor-relay qordesk qorclient)
missing=()
for p in "${programs[@]}"; do
    [[ -x "$build/bin/$p" ]] || missing+=("$p")
done
if (( ${#missing[@]} )); then
    echo "Built the runtime foundation in $build."
    echo "Not built yet: ${missing[*]} — a session cannot be run on this version."
    exit 0
fi
