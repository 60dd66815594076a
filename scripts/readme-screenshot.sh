#!/usr/bin/env bash
# Makes the README's picture of the main window: starts Xvfb on a free
# display, runs qordesk there in a scratch folder, points at the close
# button so that it lights up with its tooltip, and writes the part of the
# screen around the window to docs/main-window.png. Everything it started is
# stopped at the end.
#   scripts/readme-screenshot.sh [BUILD_DIR]   (default build/test: it needs
#   bin/qordesk and the test tool bin/qor-screenshot from the test build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/test}"
desk="$build/bin/qordesk"
shot="$build/bin/qor-screenshot"
out="$root/docs/main-window.png"
for tool in "$desk" "$shot"; do
    [[ -x "$tool" ]] || { echo "readme-screenshot: $tool is missing (build it first)" >&2; exit 1; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "readme-screenshot: Xvfb and xdotool are needed (packages.txt)" >&2; exit 1; }

scratch="$(mktemp -d)"
xvfb_pid=""
desk_pid=""
cleanup() {
    [[ -n "$desk_pid" ]] && kill -TERM "$desk_pid" 2>/dev/null && wait "$desk_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb writes the display number it took to the descriptor it is given.
exec 3> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 2> "$scratch/xvfb.log" &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s "$scratch/display" ]] && break; sleep 0.1; done
[[ -s "$scratch/display" ]] || { echo "readme-screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$scratch/display")"
# A grey desktop, so that the cut-out corners show.
xsetroot -solid '#8c9aa8' 2>/dev/null || true

mkdir -p "$scratch/desk"
(cd "$scratch/desk" && exec env -u QOR_HEADLESS XDG_CONFIG_HOME="$scratch/desk/config" \
    XDG_DATA_HOME="$scratch/desk/data" XDG_CACHE_HOME="$scratch/desk/cache" \
    "$desk" 2> stderr.txt) &
desk_pid=$!

window="$(timeout 30 xdotool search --sync --name "QOR Glint Desk" | head -1)"
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 0.5
# The close button: 23 pixels square, 30 from the right edge, 3 from the top.
xdotool mousemove $((X + WIDTH - 30 + 8)) $((Y + 3 + 8)) mousemove $((X + WIDTH - 30 + 11)) $((Y + 3 + 11))
sleep 0.8
mkdir -p "$(dirname "$out")"
margin=24
"$shot" "$DISPLAY" $((X - margin)) $((Y - margin)) $((WIDTH + 2 * margin + 40)) \
    $((HEIGHT + 2 * margin)) "$out"
echo "readme-screenshot: wrote $out"
