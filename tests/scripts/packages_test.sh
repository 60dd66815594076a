#!/usr/bin/env bash
# The Debian packages, made from a build with CPack and unpacked into a
# scratch root as dpkg would install them (dpkg-deb -x; no root, no
# systemd): their contents, control fields and maintainer scripts, lintian's
# errors, the systemd unit (systemd-analyze verify, when it is there), and a
# headless session of the installed qordesk and qorclient through the
# installed relay, started with the packaged relay.ini (its port replaced),
# and the crash report of the installed program.
#   packages_test.sh BUILD_DIR
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Waits up to 60 s for a line with $2 in file $1.
wait_for() {
    for _ in $(seq 600); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no \"$2\" in $1"
    return 1
}

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.txt" 2>&1) || {
    cat "$scratch/cpack.txt"; echo "FAILED: cpack"; exit 1; }
glint=("$scratch"/out/qor-glint_*.deb)
relay=("$scratch"/out/qor-relay_*.deb)
[[ -f "${glint[0]}" && -f "${relay[0]}" ]] || { ls -R "$scratch/out"; echo "FAILED: packages missing"; exit 1; }

# What each package holds.
dpkg-deb -c "${glint[0]}" | awk '{print $6 ($7 == "->" ? " -> " $8 : "")}' >"$scratch/glint.txt"
dpkg-deb -c "${relay[0]}" | awk '{print $6 ($7 == "->" ? " -> " $8 : "")}' >"$scratch/relay.txt"
for entry in ./usr/lib/qor-glint/qordesk ./usr/lib/qor-glint/qorclient \
    "./usr/bin/qordesk -> ../lib/qor-glint/qordesk" "./usr/bin/qorclient -> ../lib/qor-glint/qorclient" \
    ./usr/lib/qor-glint/skin_data.txt ./usr/lib/qor-glint/LangEnglish.ini \
    ./usr/lib/qor-glint/QORConfiguration.ini \
    ./usr/share/applications/qordesk.desktop ./usr/share/applications/qorclient.desktop \
    ./usr/share/icons/hicolor/scalable/apps/qordesk.svg ./usr/share/icons/hicolor/scalable/apps/qorclient.svg \
    ./usr/share/man/man1/qordesk.1.gz "./usr/share/man/man1/qorclient.1.gz -> qordesk.1.gz" \
    ./usr/share/doc/qor-glint/copyright ./usr/share/doc/qor-glint/changelog.gz; do
    grep -qxF -- "$entry" "$scratch/glint.txt" || fail "qor-glint lacks $entry"
done
grep -q 'relay' "$scratch/glint.txt" && fail "qor-glint holds relay files: $(grep relay "$scratch/glint.txt")"
for entry in ./usr/bin/qor-relay ./etc/qor-relay/relay.ini ./lib/systemd/system/qor-relay.service \
    ./usr/share/man/man1/qor-relay.1.gz ./usr/share/doc/qor-relay/copyright; do
    grep -qxF -- "$entry" "$scratch/relay.txt" || fail "qor-relay lacks $entry"
done

# Control fields and maintainer scripts.
dpkg-deb -f "${glint[0]}" Depends | grep -q 'libunwind8' || fail "qor-glint does not depend on libunwind8"
dpkg-deb -f "${relay[0]}" Depends | grep -q 'adduser' || fail "qor-relay does not depend on adduser"
dpkg-deb -e "${relay[0]}" "$scratch/relay-control"
grep -qxF /etc/qor-relay/relay.ini "$scratch/relay-control/conffiles" || fail "relay.ini is not a conffile"
grep -q 'adduser --system' "$scratch/relay-control/postinst" || fail "postinst creates no system user"
for script in postinst prerm postrm; do
    [[ -x "$scratch/relay-control/$script" ]] || fail "$script is not executable"
    sh -n "$scratch/relay-control/$script" || fail "$script is not valid sh"
done

if command -v lintian >/dev/null; then
    lintian --fail-on error "${glint[0]}" "${relay[0]}" >"$scratch/lintian.txt" 2>&1 ||
        fail "lintian finds errors: $(grep '^E:' "$scratch/lintian.txt")"
fi

# Installed into a scratch root as dpkg would lay the files out.
root="$scratch/root"
dpkg-deb -x "${glint[0]}" "$root"
dpkg-deb -x "${relay[0]}" "$root"
unit="$root/lib/systemd/system/qor-relay.service"
if command -v systemd-analyze >/dev/null; then
    # The unit's program is looked up at its installed path.
    sed "s|ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$scratch/qor-relay.service"
    systemd-analyze verify --man=no "$scratch/qor-relay.service" >"$scratch/verify.txt" 2>&1 ||
        fail "systemd-analyze verify: $(cat "$scratch/verify.txt")"
fi
"$root/usr/bin/qordesk" --help | grep -q -- '--get-code' || fail "the installed qordesk --help lists no options"
"$root/usr/bin/qor-relay" --help | grep -q -- '--config FILE' || fail "the installed qor-relay --help lists no options"

# The installed relay with the packaged settings, and a session through it.
mkdir -p "$scratch/relay" "$scratch/desk" "$scratch/client"
(cd "$scratch/relay" && exec "$root/usr/bin/qor-relay" --config "$root/etc/qor-relay/relay.ini" --port 0 \
    2>relay.log) &
pids+=($!)
wait_for "$scratch/relay/relay.log" "listening on tcp" || { cat "$scratch/relay/relay.log"; exit 1; }
grep -q "settings from $root/etc/qor-relay/relay.ini" "$scratch/relay/relay.log" ||
    fail "the relay did not read the packaged relay.ini"
port="$(grep -o 'listening on tcp [0-9]*' "$scratch/relay/relay.log" | head -1 | awk '{print $4}')"
(cd "$scratch/desk" && QOR_HEADLESS=1 XDG_CONFIG_HOME="$scratch/desk" XDG_DATA_HOME="$scratch/desk" \
    XDG_CACHE_HOME="$scratch/desk" exec "$root/usr/bin/qordesk" -debug --relay "127.0.0.1:$port" \
    --get-code --output-file code.txt --auto-close 2>log.txt) &
desk_pid=$!
pids+=("$desk_pid")
wait_for "$scratch/desk/code.txt" " " || { cat "$scratch/desk/log.txt"; exit 1; }
(cd "$scratch/client" && QOR_HEADLESS=1 XDG_CONFIG_HOME="$scratch/client" XDG_DATA_HOME="$scratch/client" \
    XDG_CACHE_HOME="$scratch/client" exec "$root/usr/bin/qorclient" -debug --relay "127.0.0.1:$port" \
    --connect "$(cut -d' ' -f1 "$scratch/desk/code.txt")" --auto-close 2>log.txt) &
client_pid=$!
pids+=("$client_pid")
wait_for "$scratch/relay/relay.log" "desk and client joined"
wait_for "$scratch/client/log.txt" "got sid string"
kill -TERM "$desk_pid"
desk_status=0
client_status=0
wait "$desk_pid" || desk_status=$?
wait "$client_pid" || client_status=$?
(( desk_status == 0 )) || fail "the installed qordesk ended with status $desk_status"
(( client_status == 0 )) || fail "the installed qorclient ended with status $client_status"

# The installed program reports a crash in its folder and ends by the signal.
# (SIGILL: the sanitizers of a test build keep their own SIGSEGV handlers.)
mkdir -p "$scratch/crash"
(cd "$scratch/crash" && QOR_HEADLESS=1 XDG_CONFIG_HOME="$scratch/crash" XDG_DATA_HOME="$scratch/crash" \
    XDG_CACHE_HOME="$scratch/crash" exec "$root/usr/bin/qordesk" -debug 2>log.txt) &
crash_pid=$!
pids+=("$crash_pid")
wait_for "$scratch/crash/log.txt" "window system:"
kill -ILL "$crash_pid"
crash_status=0
wait "$crash_pid" || crash_status=$?
(( crash_status == 128 + 4 )) || fail "the installed qordesk ended with status $crash_status after SIGILL"
rm -f "/dev/shm/sem.MIRNEXIT_$crash_pid"  # a crashed program cannot remove its exit semaphore
grep -q "^File: $root/usr/lib/qor-glint/qordesk--start dump--" "$scratch/crash/coredump.txt" ||
    fail "the installed qordesk left no crash report"
grep -q "^EXCEPTION code: c000001d thread " "$scratch/crash/coredump.txt" || fail "the report names no SIGILL"
grep -q -- "--end dump--" "$scratch/crash/coredump.txt" || fail "the crash report is not finished"

if (( failures > 0 )); then
    for file in "$scratch"/*.txt "$scratch"/relay/relay.log "$scratch"/{desk,client,crash}/log.txt "$scratch"/crash/coredump.txt; do
        [[ -f "$file" ]] && { echo "--- $file"; tail -40 "$file"; }
    done
    exit 1
fi
echo "the packages install and run"
