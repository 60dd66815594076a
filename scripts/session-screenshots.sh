#!/usr/bin/env bash
# Records a short series of pictures of a whole session in windows for the
# README: starts Xvfb on a free display, a local relay, a desk that gets a
# code and a client that joins with it, each in a scratch folder of its own.
# It then takes docs/session-connected.png (both windows grown by the chat
# area), docs/session-chat.png (the client typed "hello", Shift+Enter, a
# second line and Enter), docs/session-chat-menu.png (the desk's chat menu,
# whose "Copy" then puts the conversation on the clipboard) and
# docs/session-iconized.png (the client iconized with its title button).
# Everything it started is stopped at the end.
#   scripts/session-screenshots.sh [BUILD_DIR]   (default build/test: it
#   needs bin/qordesk, bin/qorclient, bin/qor-relay and bin/qor-screenshot)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/test}"
bin="$build/bin"
for tool in qordesk qorclient qor-relay qor-screenshot; do
    [[ -x "$bin/$tool" ]] || { echo "session-screenshots: $bin/$tool is missing (build it first)" >&2; exit 1; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "session-screenshots: Xvfb and xdotool are needed (packages.txt)" >&2; exit 1; }

scratch="$(mktemp -d)"
pids=()
# Stops what it started, the last first: the programs end while their
# display is still there (without it they could not remove their exit
# semaphores), then the relay, then Xvfb.
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "session-screenshots: $*" >&2; exit 1; }
# Waits up to 60 s for a command to succeed.
wait_for() {
    local _
    for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
    return 1
}

exec 3> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 2> "$scratch/xvfb.log" &
pids+=($!)
exec 3>&-
wait_for test -s "$scratch/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$scratch/display")"
xsetroot -solid '#8c9aa8' 2>/dev/null || true

mkdir -p "$scratch/relay" "$scratch/desk" "$scratch/client"
printf '[relay]\nports = 0\nadmin_port = 0\n' > "$scratch/relay/relay.ini"
(cd "$scratch/relay" && exec "$bin/qor-relay" --config relay.ini 2> relay.log) &
pids+=($!)
wait_for grep -qs "listening on admin" "$scratch/relay/relay.log" || fail "the relay did not start"
relay="127.0.0.1:$(grep -o 'listening on tcp [0-9]*' "$scratch/relay/relay.log" | cut -d' ' -f4)"

# Runs a program in its own folder with its own per-user folders.
start_program() {
    local name="$1"
    shift
    (cd "$scratch/$name" && exec env -u QOR_HEADLESS XDG_CONFIG_HOME="$scratch/$name/config" \
        XDG_DATA_HOME="$scratch/$name/data" XDG_CACHE_HOME="$scratch/$name/cache" \
        "$bin/qor$name" --relay "$relay" "$@" 2> stderr.txt) &
    pids+=($!)
}
start_program desk --get-code --output-file code.txt --on-load "main?pos=lefttop(40,40)"
wait_for test -s "$scratch/desk/code.txt" || fail "the desk wrote no code"
start_program client --connect "$(cut -d' ' -f1 "$scratch/desk/code.txt")" \
    --on-load "main?pos=lefttop(400,40)"
wait_for grep -qs "desk and client joined" "$scratch/relay/relay.log" || fail "the client did not join"

desk_window="$(timeout 30 xdotool search --sync --name "QOR Glint Desk" | head -1)"
client_window="$(timeout 30 xdotool search --sync --name "QOR Glint Client" | head -1)"
height_of() { xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p'; }
# Connected, each window grows by its chat area.
first_height="$(height_of "$client_window")"
grown() { [[ "$(height_of "$client_window")" -gt 300 && "$(height_of "$desk_window")" -gt 300 ]]; }
wait_for grown || fail "the windows did not grow (client height $first_height)"
sleep 1

docs="$root/docs"
mkdir -p "$docs"
# The area of both windows with a margin.
picture() {
    "$bin/qor-screenshot" "$DISPLAY" 16 16 780 470 "$docs/$1"
    echo "session-screenshots: wrote docs/$1"
}
picture session-connected.png

xdotool windowfocus "$client_window"
xdotool type --delay 40 "hello"
xdotool key shift+Return
xdotool type --delay 40 "a second line"
xdotool key Return
sleep 2
picture session-chat.png

# "Copy" from the desk's chat menu puts the conversation on the clipboard.
eval "$(xdotool getwindowgeometry --shell "$desk_window")"
xdotool windowfocus "$desk_window" mousemove $((X + 120)) $((Y + 280)) click 3
xdotool key Down key Down
sleep 0.5
picture session-chat-menu.png
xdotool key Return
if command -v xclip >/dev/null; then
    sleep 1
    echo "session-screenshots: the clipboard holds:$(timeout 10 xclip -o -selection clipboard | tr '\n' ' ')"
fi

# The iconize title button: the second from the right in the caption.
eval "$(xdotool getwindowgeometry --shell "$client_window")"
xdotool mousemove $((X + WIDTH - 53 + 11)) $((Y + 3 + 11)) click 1
small() { [[ "$(height_of "$client_window")" -lt 200 ]]; }
wait_for small || fail "the client did not iconize"
xdotool mousemove 10 500
sleep 1
picture session-iconized.png
