#!/usr/bin/env bash
# Sets up and runs QOR Glint on this machine.
# Today it builds everything, starts a local relay server and a desk and a
# client headless for a few seconds, stops them and shows their log lines.
# The desk and the client do not connect to the relay yet: the session
# controller that logs in, creates and joins a session is still to come.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
./scripts/build-release.sh
bin="$root/build/release/bin"

work="$(mktemp -d)"
pids=()
cleanup() {
    kill -TERM "${pids[@]}" 2>/dev/null || true
    wait "${pids[@]}" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

(cd "$work" && exec "$bin/qor-relay" --port 0 2>relay.txt) &
pids+=($!)
for program in qordesk qorclient; do
    mkdir "$work/$program"
    (cd "$work/$program" && QOR_HEADLESS=1 exec "$bin/$program" -debug 2>log.txt) &
    pids+=($!)
done
sleep 3
kill -TERM "${pids[@]}"
wait "${pids[@]}" || true
pids=()

echo "== qor-relay"
cat "$work/relay.txt"
for program in qordesk qorclient; do
    echo "== $program"
    grep -E ' (start-up|dialog): ' "$work/$program/log.txt" || true
done
echo "The relay and both programs ran; sessions between them come with the session controller."
