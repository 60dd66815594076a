#!/usr/bin/env bash
# Sets up and runs QOR Glint on this machine.
# Today it builds everything, starts a desk and a client headless for a few
# seconds and shows their log lines; the relay server and sessions are not
# there yet, so it says so. Once they are, it starts a local relay with a desk
# and a client that join one session.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
./scripts/build-release.sh
build="$root/build/release"

# The desk and the client start headless, log their start and stop on
# SIGTERM as on a log-off. They cannot open a session yet: the session
# controller and the relay server are still to come.
if [[ -x "$build/bin/qordesk" && -x "$build/bin/qorclient" ]]; then
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    pids=()
    for program in qordesk qorclient; do
        mkdir "$work/$program"
        (cd "$work/$program" && QOR_HEADLESS=1 exec "$build/bin/$program" -debug 2>log.txt) &
        pids+=($!)
    done
    sleep 3
    kill -TERM "${pids[@]}"
    wait "${pids[@]}" || true
    for program in qordesk qorclient; do
        echo "== $program"
        grep -E ' (start-up|dialog): ' "$work/$program/log.txt" || true
    done
fi

programs=(qor-relay qordesk qorclient)
missing=()
for p in "${programs[@]}"; do
    [[ -x "$build/bin/$p" ]] || missing+=("$p")
done
if (( ${#missing[@]} )); then
    echo "Built in $build."
    echo "Not built yet: ${missing[*]} — a session cannot be run on this version."
    exit 0
fi
