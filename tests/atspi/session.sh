#!/usr/bin/env bash
# Runs a command as on a desktop where a screen reader listens: on a private
# D-Bus session with its own accessibility bus (at-spi2-core's bus launcher),
# the screen reader's flag set on it as Orca sets it, before the command
# starts. Needs an X display (the suite runs under xvfb-run). Exit 77
# (skipped) when the bus tools are missing. With --no-screen-reader the flag
# stays unset: a desktop where no assistive technology runs.
#   session.sh [--no-screen-reader] COMMAND [ARGUMENT…]
set -euo pipefail

screen_reader=true
if [ "${1:-}" = --no-screen-reader ]; then
    screen_reader=false
    shift
fi

launcher=/usr/libexec/at-spi-bus-launcher
if ! command -v dbus-daemon >/dev/null || ! command -v dbus-send >/dev/null || [ ! -x "$launcher" ]; then
    echo "SKIP: needs dbus-daemon, dbus-send and $launcher (at-spi2-core)"
    exit 77
fi

# A library preloaded for the sanitizer build (tests/CMakeLists.txt) is for
# the command, not for the buses.
preload=${LD_PRELOAD:-}
unset LD_PRELOAD

work=$(mktemp -d)
# Everything started for this session, the buses' own helpers too (the bus
# starts those itself), has this in its environment.
export XDG_RUNTIME_DIR="$work"
# The bus launcher keeps its flags in the desktop's settings (toolkit
# accessibility, screen reader enabled), reads them at its start and writes
# them back when they are set. Settings of this session's own: a flag set here
# never reaches the user's desktop, and a flag left there by an earlier run
# never comes here (a session meant to have no screen reader would have one).
export GSETTINGS_BACKEND=memory
unset AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY NO_AT_BRIDGE
cleanup() {
    local pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [ "$pid" != $$ ] && { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$work" &&
            kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A session bus of our own: nothing of the desktop the test may run in.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/address" 2>/dev/null &
for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus, and the screen reader's flag on it.
"$launcher" --launch-immediately 2>/dev/null &
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.1
done
$screen_reader && for flag in IsEnabled ScreenReaderEnabled; do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status "string:$flag" variant:boolean:true >/dev/null
done

status=0
if [ -n "$preload" ]; then
    LD_PRELOAD=$preload "$@" || status=$?
else
    "$@" || status=$?
fi
exit "$status"
