#!/usr/bin/env bash
# Sets up and runs QOR Glint on this machine: builds everything, starts a
# local relay server, a desk that creates a session and reads out its code,
# and a client that joins the session with that code, each in a folder of its
# own. Says what each side reports, ends the session from the desk, and
# reports how each program ended; the full logs stay in build/run/.
# Without a display the programs run headless (QOR_HEADLESS=1).
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
./scripts/build-release.sh
bin="$root/build/release/bin"

work="$root/build/run"
rm -rf "$work"
mkdir -p "$work/qor-relay" "$work/qordesk" "$work/qorclient"
pids=()
cleanup() {
    # Only what is still running: SIGTERM first, SIGKILL after 10 s.
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    done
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

# Waits for process $1 and says how it ended, as "NAME ended ..."; returns its
# exit status.
ended() {
    local status=0
    wait "$1" || status=$?
    if (( status == 0 )); then
        echo "   $2 ended cleanly (exit status 0)"
    elif (( status > 128 )); then
        echo "   $2 was ended by signal $((status - 128)) (exit status $status)"
    else
        echo "   $2 failed (exit status $status)"
    fi
    return "$status"
}

# What a program's log says, in words. The programs run with -debug, so their
# standard error is their whole log.
in_words() {
    sed -nE \
        -e 's/.* dialog: relay from the command line: (.*)/uses the relay at \1/p' \
        -e 's/.* dialog: status: (.*)/\1/p' \
        -e 's/.* dialog: proxy will relay ports: [0-9]+-[0-9]+ \(([0-9]+)\) in session (.*)/created session \2; its code is \1/p' \
        -e 's/.* dialog: channel connected/reached the other side through the relay/p' \
        -e 's/.* dialog: new request :version (.*)/the other side answered: it runs version \1/p' \
        -e 's/.* dialog: got sid string/received the session id and key for rejoining/p' \
        -e 's/.* dialog: chat: (.*)/chat: \1/p' \
        -e 's/.* dialog: logoff event/was asked to end: it ends the session/p' \
        -e 's/.* dialog: new request :close_connection/the other side closes its end of the session/p' \
        -e 's/.* dialog: connection broken after (.*)/the session ended after \1/p' \
        -e 's/.* dialog: auto close/closes together with its session (--auto-close)/p' \
        -e 's/.* message box "([^"]*)" \("(.*)", owner .*/showed "\1": \2/p' \
        "$1" | sed 's/^/   /'
}

(cd "$work/qor-relay" && exec "$bin/qor-relay" --port 0 2>relay.log) &
relay_pid=$!
pids+=("$relay_pid")
wait_for "$work/qor-relay/relay.log" "listening on tcp"
port="$(grep -o 'listening on tcp [0-9]*' "$work/qor-relay/relay.log" | head -1 | awk '{print $4}')"
echo "== qor-relay listens on port $port"

# Each program runs in its own folder, with a configuration naming the relay.
for program in qordesk qorclient; do
    printf '[QORLanguage]\nlanguage0=English\n[QORDeskGlim]\nProxyHost=127.0.0.1:%s\n[QORClientGlim]\nProxyHost=127.0.0.1:%s\n' \
        "$port" "$port" > "$work/$program/QORConfiguration.ini"
done
headless=1
[[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && headless="${QOR_HEADLESS:-0}"
# With windows, the desk's at the top left and the client's at the top right.
desk_place=()
client_place=()
if [[ "$headless" != 1 ]]; then
    desk_place=(--on-load "pos=lefttop(80,80)")
    client_place=(--on-load "pos=righttop(80,80)")
fi

(cd "$work/qordesk" && QOR_HEADLESS=$headless XDG_CONFIG_HOME="$work/qordesk" \
    exec "$bin/qordesk" -debug --get-code --output-file code.txt --auto-close "${desk_place[@]}" 2>log.txt) &
desk_pid=$!
pids+=("$desk_pid")
wait_for "$work/qordesk/code.txt" " "
code="$(cut -d' ' -f1 "$work/qordesk/code.txt")"
echo "== the desk created a session; its code is $code"

(cd "$work/qorclient" && QOR_HEADLESS=$headless XDG_CONFIG_HOME="$work/qorclient" \
    exec "$bin/qorclient" -debug --connect "$code" --auto-close "${client_place[@]}" 2>log.txt) &
client_pid=$!
pids+=("$client_pid")
wait_for "$work/qordesk/log.txt" "new request :version"
wait_for "$work/qorclient/log.txt" "got sid string"

echo "== the desk ends the session (SIGTERM, as a log-off)"
kill -TERM "$desk_pid"
failures=0
echo "== how the programs ended"
ended "$desk_pid" qordesk || failures=$((failures + 1))
ended "$client_pid" qorclient || failures=$((failures + 1))
kill -TERM "$relay_pid"
ended "$relay_pid" qor-relay || failures=$((failures + 1))
pids=()

echo "== qordesk reports"
in_words "$work/qordesk/log.txt"
echo "== qorclient reports"
in_words "$work/qorclient/log.txt"

echo "== the log lines behind this (all of them in $work/*/)"
for program in qordesk qorclient; do
    echo "-- $program (its own lines)"
    grep -F ' dialog: ' "$work/$program/log.txt" || true
done
echo "-- qor-relay"
cat "$work/qor-relay/relay.log"

if (( failures > 0 )); then
    echo "The session ran, but $failures program(s) did not end cleanly: see above." >&2
    exit 1
fi
echo "The session ran between both programs through the relay; every program ended cleanly."
