#!/usr/bin/env bash
# Runs check.py against the reader (the program given, see reader.cpp) as a
# screen reader would meet it: on a private D-Bus session with its own
# accessibility bus (at-spi2-core's bus launcher), the screen reader's flag
# set on it as Orca sets it, before the reader starts. Needs an X display
# (the suite runs under xvfb-run). Exit 77 (skipped) when the bus tools or
# pyatspi are missing.
#   run.sh READER
set -euo pipefail
reader=$1
here=$(cd "$(dirname "$0")" && pwd)

launcher=/usr/libexec/at-spi-bus-launcher
if ! command -v dbus-daemon >/dev/null || [ ! -x "$launcher" ] ||
    ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "SKIP: needs dbus-daemon, $launcher (at-spi2-core) and python3-pyatspi"
    exit 77
fi

# A library preloaded for the sanitizer build (tests/CMakeLists.txt) is for
# the reader alone; check.py hands it on.
if [ -n "${LD_PRELOAD:-}" ]; then
    export TALMENO_READER_PRELOAD=$LD_PRELOAD
    unset LD_PRELOAD
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A session bus of our own: nothing of the desktop the test may run in.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/address" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")
export DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work"
unset AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY NO_AT_BRIDGE

# The accessibility bus, and the screen reader's flag on it.
"$launcher" --launch-immediately &
pids+=($!)
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1 && break
    sleep 0.1
done
for flag in IsEnabled ScreenReaderEnabled; do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$flag" variant:boolean:true >/dev/null
done

status=0
/usr/bin/python3 "$here/check.py" "$reader" || status=$?
exit "$status"
