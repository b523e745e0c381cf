#!/usr/bin/env bash
# Runs the built reader as an ordinary user, as a desktop runs it: the web
# engine's sandbox on, nothing in the environment about it. Opens a chapter
# from a small local site, waits until the page is painted, and checks in
# /proc that every renderer process of the reader runs under a seccomp filter
# (Seccomp: 2) in a user, PID and network namespace other than the reader's,
# and that no process of the reader was started with a switch that turns
# the sandbox off or with QTWEBENGINE_DISABLE_SANDBOX in its environment.
# Then opens the next chapter and, as its slide begins, closes the window as
# a window manager does (WM_DELETE_WINDOW): the reader must exit with status 0.
#   sandboxed_reader.sh READER WEB_MODULE SITE_URL
# READER is the built program, WEB_MODULE its web module (found by the program
# at the same place relative to itself), SITE_URL the site it was built to read from
# (a loopback address). Run as root it runs the reader as nobody, the
# unprivileged account every system has (or, where there is none, as a user
# id that no account has), with a home and runtime directory of the run's
# own, and gives the run a network of its own, where the site can take the
# build's port whatever else listens on it; it creates no account. Run as an
# ordinary user it runs as that user and needs the port free.
# Exits 77 (skipped) when it cannot run, saying why.
set -euo pipefail

reader_program=$1
web_module=$2
site=$3
here=$(cd "$(dirname "$0")" && pwd)
page_colour=00c000 # the chapter pages' background

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

[ -n "${DISPLAY:-}" ] || fail "no X display (DISPLAY is not set)"
[[ $site =~ ^http://(127\.[0-9]+\.[0-9]+\.[0-9]+):([0-9]+)/?$ ]] \
    || skip "the reader was built for $site; only a loopback http://127.x.x.x:PORT site can be served here"
host=${BASH_REMATCH[1]}
port=${BASH_REMATCH[2]}

if [ "$(id -u)" -eq 0 ] && [ -z "${TALMENO_SANDBOX_OWN_NETWORK:-}" ]; then
    # A network of its own: its loopback is this run's alone.
    unshare --net -- true 2>/dev/null || skip "cannot make a network namespace (unshare --net)"
    TALMENO_SANDBOX_OWN_NETWORK=1 exec unshare --net -- bash "$0" "$@"
fi

work=$(mktemp -d)
chmod 0755 "$work"
reader=
server=
cleanup() {
    for pid in $reader $server; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ "$(id -u)" -eq 0 ]; then
    ip link set lo up || fail "cannot bring up the loopback interface"
    if id -u nobody >/dev/null 2>&1; then
        account=nobody
        uid=$(id -u nobody)
        gid=$(id -g nobody)
        as_user=(setpriv --reuid="$uid" --regid="$gid" --init-groups)
    else
        # The highest user and group id below nobody's usual one that no
        # account or group has.
        uid=65533
        while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do
            uid=$((uid - 1))
        done
        gid=$uid
        account="uid $uid"
        as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
    fi
else
    account=$(id -un)
    uid=$(id -u)
    gid=$(id -g)
    as_user=()
fi
[ "$uid" -ne 0 ] || fail "the reader would run as root"
# The engine's sandbox puts each renderer into namespaces that an ordinary
# user may only make where the kernel allows unprivileged user namespaces.
"${as_user[@]}" unshare --user --pid --net --fork true 2>/dev/null \
    || skip "$account may not create user namespaces here (sysctl user.max_user_namespaces, kernel.unprivileged_userns_clone): the engine's sandbox cannot run"

# The site: two chapter pages, all of one colour.
mkdir "$work/site"
for n in 1 2; do
    printf '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Chapter %s</title></head>
<body style="margin:0;background:#%s;height:100vh"></body></html>\n' "$n" "$page_colour" >"$work/site/Talm$n.html"
done
python3 -m http.server "$port" --bind "$host" --directory "$work/site" >"$work/site.log" 2>&1 &
server=$!
for _ in $(seq 100); do # up to 20 s
    (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || { cat "$work/site.log" >&2; skip "cannot serve the site on $host:$port (in use?)"; }
    sleep 0.2
done

# What the user needs: a copy of the program and its web module it may run
# (the build tree may be closed to it), laid out as in the build tree, a home
# and a runtime directory, and the key to the display.
install -D -m 0755 "$reader_program" "$work/bin/talmeno"
install -D -m 0644 "$web_module" \
    "$work/bin/$(realpath --relative-to="$(dirname "$reader_program")" "$web_module")"
install -d -m 0700 -o "$uid" -g "$gid" "$work/home" "$work/runtime"
environment=(HOME="$work/home" USER="${account// /-}" LOGNAME="${account// /-}" PATH=/usr/bin:/bin
    DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb LANG=C.UTF-8)
if [ -n "${XAUTHORITY:-}" ] && [ -r "$XAUTHORITY" ]; then
    install -m 0600 -o "$uid" -g "$gid" "$XAUTHORITY" "$work/Xauthority"
    environment+=(XAUTHORITY="$work/Xauthority")
fi

echo "== Starting the reader as $account (uid $uid)"
"${as_user[@]}" env -i "${environment[@]}" "$work/bin/talmeno" >"$work/reader.log" 2>&1 &
reader=$!
failed() { cat "$work/reader.log" >&2; fail "$@"; }

window=
for _ in $(seq 300); do # up to 60 s
    kill -0 "$reader" 2>/dev/null || failed "the reader ended before showing its window"
    window=$(xdotool search --all --onlyvisible --pid "$reader" --name '^Talmeno$' 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || failed "no visible window titled Talmeno"

echo "== Opening chapter 1"
# The first entry of the table of contents: 28 px of tab headers, then 40 px a line.
xdotool mousemove --window "$window" 160 48 click 1
shown=
for _ in $(seq 300); do # up to 60 s
    kill -0 "$reader" 2>/dev/null || failed "the reader ended while opening chapter 1"
    if /usr/bin/python3 "$here/page_shown.py" "$window" "$page_colour" >"$work/shown.log" 2>&1; then
        shown=1
        break
    fi
    sleep 0.2
done
cat "$work/shown.log"
[ -n "$shown" ] || failed "the chapter page was not painted"
grep -q 'GET /Talm1.html' "$work/site.log" || fail "the site was not asked for /Talm1.html"

echo "== The reader's processes"
table=$(ps -e -o pid=,ppid=)
children() { awk -v parent="$1" '$2 == parent { print $1 }' <<<"$table"; }
# Everything started by the reader, at any depth.
descendants() {
    local child
    for child in $(children "$1"); do
        echo "$child"
        descendants "$child"
    done
}
namespace() { readlink "/proc/$1/ns/$2"; }
command_of() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null || true; }
processes=$(descendants "$reader")
[ -n "$processes" ] || fail "the reader started no processes"
for pid in $processes; do
    cmdline=$(command_of "$pid")
    for switch in --no-sandbox --disable-seccomp-filter-sandbox --disable-namespace-sandbox --single-process; do
        [[ " $cmdline " != *" $switch "* ]] || fail "process $pid was started with $switch: $cmdline"
    done
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -q '^QTWEBENGINE_DISABLE_SANDBOX='; then
        fail "process $pid has QTWEBENGINE_DISABLE_SANDBOX in its environment: $cmdline"
    fi
done
if tr '\0' '\n' <"/proc/$reader/environ" | grep -q '^QTWEBENGINE_DISABLE_SANDBOX='; then
    fail "the reader has QTWEBENGINE_DISABLE_SANDBOX in its environment"
fi
# The engine starts two zygotes: one without sandbox for its helper processes
# (--no-zygote-sandbox) and the sandboxed one, which forks a renderer for
# each page. The renderers are the processes at the ends of that one's tree:
# a renderer starts nothing.
zygote=
for pid in $(children "$reader"); do
    cmdline=$(command_of "$pid")
    if [[ $cmdline == *--type=zygote* && $cmdline != *--no-zygote-sandbox* ]]; then
        zygote=$pid
    fi
done
[ -n "$zygote" ] || fail "no sandboxed zygote among the reader's processes: $(for p in $processes; do command_of "$p"; echo; done)"
renderers=()
for pid in $(descendants "$zygote"); do
    [ -n "$(children "$pid")" ] || renderers+=("$pid")
done
((${#renderers[@]} > 0)) || fail "the sandboxed zygote $zygote has started no renderer"
for pid in "${renderers[@]}"; do
    seccomp=$(awk '$1 == "Seccomp:" { print $2 }' "/proc/$pid/status")
    owner=$(awk '$1 == "Uid:" { print $2 }' "/proc/$pid/status")
    echo "renderer $pid: uid $owner, Seccomp $seccomp, $(namespace "$pid" user) $(namespace "$pid" pid) $(namespace "$pid" net)"
    [ "$seccomp" = 2 ] || fail "renderer $pid runs without a seccomp filter (Seccomp: $seccomp)"
    [ "$owner" = "$uid" ] || fail "renderer $pid runs as uid $owner"
    for ns in user pid net; do
        [ "$(namespace "$pid" $ns)" != "$(namespace "$reader" $ns)" ] \
            || fail "renderer $pid shares the reader's $ns namespace"
    done
done
echo "reader $reader: $(namespace "$reader" user) $(namespace "$reader" pid) $(namespace "$reader" net)"
if tr '\0' '\n' <"/proc/$reader/environ" | grep -q '^QTWEBENGINE_DISABLE_SANDBOX='; then
    fail "the reader has QTWEBENGINE_DISABLE_SANDBOX in its environment"
fi

echo "== Opening chapter 2 and closing the window during its slide"
# Back to the table of contents (its header), where chapter 2 is now the first entry.
xdotool mousemove --window "$window" 46 14 click 1
# The click and the close request right behind it: the reader is asked to
# close as its slide begins.
/usr/bin/python3 "$here/../shipping/close_window.py" "$window" 160 48 || failed "could not ask the window to close"
for _ in $(seq 150); do # up to 30 s
    kill -0 "$reader" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$reader" 2>/dev/null && failed "the reader still runs after its window was closed"
status=0
wait "$reader" || status=$?
reader=
[ "$status" -eq 0 ] || failed "the reader exited with status $status"
echo "exited with status 0"
echo "PASS"
