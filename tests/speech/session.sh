#!/usr/bin/env bash
# Runs a command with a speech-dispatcher of its own, as a desktop offers it:
# started on the first client's connection (libspeechd's autospawn, through
# SPEECHD_CMD), on a private socket, with configuration of its own (a fresh
# XDG_CONFIG_HOME, so that no user's service is started instead). Its one
# output module, the generic one, makes no sound: it appends each text it is
# given, with the time, to $TALMENO_TEST_SPEECH/said, and holds the text as
# being spoken while $TALMENO_TEST_SPEECH/hold exists. While
# $TALMENO_TEST_SPEECH/no-service exists the service cannot be started, and
# while $TALMENO_TEST_SPEECH/silent exists what starts takes connections and
# never answers them.
# Exit 77 (skipped) without speech-dispatcher.
#   session.sh COMMAND [ARGUMENT…]
set -euo pipefail

server=$(command -v speech-dispatcher || true)
if [ -z "$server" ] || [ ! -x /usr/lib/speech-dispatcher-modules/sd_generic ]; then
    echo "SKIP: needs speech-dispatcher (Debian's speech-dispatcher package)"
    exit 77
fi

work=$(mktemp -d)
chmod 700 "$work"
config="$work/config/speech-dispatcher"
mkdir -p "$config/modules" "$work/log"
# The services started from this folder, by their command lines: a test may
# kill one and have another started, and each writes its pid over the last.
services() {
    local cmdline
    for cmdline in /proc/[0-9]*/cmdline; do
        if [[ "$(tr '\0' ' ' <"$cmdline" 2>/dev/null)" == *"$work/"* ]]; then
            cmdline=${cmdline#/proc/}
            echo "${cmdline%/cmdline}"
        fi
    done
}
cleanup() {
    local pids
    pids=$(services)
    if [ -n "$pids" ]; then
        kill $pids 2>/dev/null || true
        # speech-dispatcher 0.11 can hang on its way out: it has 5 s.
        for _ in $(seq 50); do
            pids=$(services)
            [ -z "$pids" ] && break
            sleep 0.1
        done
        [ -n "$pids" ] && kill -KILL $pids 2>/dev/null || true
    fi
    # What the module still runs (a text held) ends with the folder.
    rm -rf "$work"
}
trap cleanup EXIT

cat >"$config/speechd.conf" <<CONF
SocketPath "$work/speechd.sock"
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "recorder" "sd_generic" "recorder.conf"
DefaultModule "recorder"
DefaultLanguage "ru"
LogLevel 2
CONF
# The generic module under a name of its own: the service does not list
# modules named "generic" to its clients. The text goes into the command in
# single quotes (the module escapes them).
cat >"$config/modules/recorder.conf" <<CONF
GenericExecuteSynth "printf '%s %s\\\\n' \\"\$(date +%s.%N)\\" '\$DATA' >> $work/said; while [ -e $work/hold ] && [ -d $work ]; do sleep 0.02; done"
GenericLanguage "ru" "ru" "utf-8"
GenericLanguage "en" "en" "utf-8"
AddVoice "ru" "MALE1" "test-ru"
AddVoice "en" "MALE1" "test-en"
DefaultVoice "test-ru"
# Each text whole, in one command: cut only at a tab, which no text read has.
GenericMaxChunkLength 100000
GenericDelimiters "	"
CONF

# What libspeechd runs to start the service: the server with this folder's
# configuration, unless the service is to be missing.
cat >"$work/spawn" <<SPAWN
#!/bin/sh
[ -e "$work/no-service" ] && exit 1
[ -e "$work/silent" ] && exec /usr/bin/python3 "$work/silent.py"
exec "$server" "\$@" -C "$config" -P "$work/pid" -L "$work/log" -t 0
SPAWN
# A service that takes connections and never answers, in the background once
# it listens, as the server is.
cat >"$work/silent.py" <<SILENT
import os, socket, sys
path = "$work/speechd.sock"
if os.path.exists(path):
    os.unlink(path)
server = socket.socket(socket.AF_UNIX)
server.bind(path)
server.listen(8)
child = os.fork()
if child:
    with open("$work/pid", "w") as f:
        f.write(str(child))
    sys.exit(0)
os.setsid()
taken = []
while True:
    taken.append(server.accept()[0])
SILENT
chmod +x "$work/spawn"

export XDG_CONFIG_HOME="$work/config"
export SPEECHD_ADDRESS="unix_socket:$work/speechd.sock"
export SPEECHD_CMD="$work/spawn"
export TALMENO_TEST_SPEECH="$work"
status=0
"$@" || status=$?
exit $status
