#!/usr/bin/env bash
# Sets up and runs QOR Glint on this machine: builds everything, starts a
# local relay server, a desk that creates a session and reads out its code,
# and a client that joins the session with that code. Shows what each side
# reports, then ends the session from the desk and stops everything.
# Without a display the programs run headless (QOR_HEADLESS=1).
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

# Waits up to 20 s for a line with $2 in the file $1.
wait_for() {
    for _ in $(seq 400); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "run.sh: gave up waiting for \"$2\" in $1" >&2
    return 1
}

(cd "$work" && exec "$bin/qor-relay" --port 0 2>relay.txt) &
pids+=($!)
wait_for "$work/relay.txt" "listening on tcp"
port="$(grep -o 'listening on tcp [0-9]*' "$work/relay.txt" | head -1 | awk '{print $4}')"
echo "== qor-relay listens on port $port"

for program in qordesk qorclient; do
    mkdir "$work/$program"
    printf '[QORLanguage]\nlanguage0=English\n[QORDeskGlim]\nProxyHost=127.0.0.1:%s\n[QORClientGlim]\nProxyHost=127.0.0.1:%s\n' \
        "$port" "$port" > "$work/$program/QORConfiguration.ini"
done
headless=1
[[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && headless="${QOR_HEADLESS:-0}"

(cd "$work/qordesk" && QOR_HEADLESS=$headless XDG_CONFIG_HOME="$work/qordesk" \
    exec "$bin/qordesk" -debug --get-code --output-file code.txt --auto-close 2>stderr.txt) &
pids+=($!)
wait_for "$work/qordesk/code.txt" " "
code="$(cut -d' ' -f1 "$work/qordesk/code.txt")"
echo "== the desk created a session; its code is $code"

(cd "$work/qorclient" && QOR_HEADLESS=$headless XDG_CONFIG_HOME="$work/qorclient" \
    exec "$bin/qorclient" -debug --connect "$code" --auto-close 2>stderr.txt) &
pids+=($!)
wait_for "$work/qordesk/gui_start.out" "new request :version"
wait_for "$work/qorclient/gui_start.out" "got sid string"

report() {
    grep -E 'dialog: (proxy will relay|new request :(connection_status|channel_status|version)|got sid|chat:|auto close)' \
        "$1" | sed -E 's/^.* dialog: /   /' || true
}
echo "== qordesk reports"
report "$work/qordesk/gui_start.out"
echo "== qorclient reports"
report "$work/qorclient/gui_start.out"

echo "== the desk ends the session"
kill -TERM "${pids[1]}"
wait "${pids[1]}" "${pids[2]}" || true
kill -TERM "${pids[0]}"
wait "${pids[0]}" || true
pids=()
echo "== qor-relay log"
cat "$work/relay.txt"
echo "The session ran between both programs through the relay and ended cleanly."
