#!/usr/bin/env bash
# Runs one test program on Wayland: starts Debian's weston with its headless
# backend (no screen, no input devices) on a socket of its own, runs the
# program as a client of it with Qt's Wayland platform, stops weston again
# and exits with the program's status.
#   run.sh TEST_PROGRAM [ARGUMENTS...]
set -euo pipefail

# weston and its clients want a private runtime directory; this run's own.
runtime=$(mktemp -d)
chmod 0700 "$runtime"
socket=talmeno-test-$$
compositor=
cleanup() {
    if [ -n "$compositor" ] && kill -0 "$compositor" 2>/dev/null; then
        kill -TERM "$compositor" 2>/dev/null || true
        wait "$compositor" 2>/dev/null || true
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT

# The same screen size as the Xvfb run.
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" \
    --width=1280 --height=1024 --idle-time=0 >"$runtime/weston.log" 2>&1 &
compositor=$!

for _ in $(seq 150); do # up to 30 s
    [ -S "$runtime/$socket" ] && break
    kill -0 "$compositor" 2>/dev/null || { cat "$runtime/weston.log" >&2; echo "FAIL: weston ended at start" >&2; exit 1; }
    sleep 0.2
done
[ -S "$runtime/$socket" ] || { cat "$runtime/weston.log" >&2; echo "FAIL: weston made no socket" >&2; exit 1; }

# No X display: nothing may fall back to X11 unnoticed.
status=0
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$@" || status=$?
exit "$status"
