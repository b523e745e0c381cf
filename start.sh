#!/usr/bin/env bash
# Installs what building and running Talmeno need if it is missing, builds the
# program, serves the demo site on http://127.0.0.1:8150 and starts the
# reader. Closing the reader stops the site.
set -euo pipefail
cd "$(dirname "$0")"

port=8150 # where a default build reads the textbook from

fail() {
    echo "start.sh: $*" >&2
    exit 1
}

# What would otherwise fail only after installing and building.
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] ||
    fail "no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set): run it in a terminal on the desktop, or over ssh -X"
if (: <>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "another program listens on 127.0.0.1:$port, where the reader reads the demo site: stop it and run again"
fi
if [ "$(id -u)" -ne 0 ] && [ -e build ] && [ -n "$(find build ! -user "$(id -u)" -print -quit)" ]; then
    fail "build/ holds files of another user (a run as root leaves them): remove it (as root: rm -rf build) and run again"
fi

./.ci/deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program and its web module; ./check.sh builds the tests.
cmake --build build --parallel "$(nproc)" --target talmeno talmeno_web

# Debian's Python, which .ci/deps installs: a python3 first on PATH may be a
# wrapper script, and stopping that would leave the server running.
python=/usr/bin/python3
log=$(mktemp)
"$python" -m http.server "$port" --bind 127.0.0.1 --directory demo-site >/dev/null 2>"$log" &
site=$!
trap 'kill $site 2>/dev/null; rm -f "$log"' EXIT

# Whether the site serves the demo site's own first chapter: 0 it does, 1
# nothing answers (yet), 2 something else answers.
serves_demo_site() {
    "$python" - "$port" demo-site/Talm1.html <<'EOF'
import sys, urllib.error, urllib.request

port, page = sys.argv[1], sys.argv[2]
# Straight to the loopback address, never through a proxy.
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
try:
    with opener.open(f"http://127.0.0.1:{port}/Talm1.html", timeout=5) as response:
        served = response.read()
except urllib.error.HTTPError:
    sys.exit(2)
except OSError:
    sys.exit(1)
with open(page, "rb") as f:
    sys.exit(0 if served == f.read() else 2)
EOF
}
limit=$((SECONDS + 30))
for (( ; ; )); do
    answer=0
    serves_demo_site || answer=$?
    # Told first: our server gone (as when it could not take the port).
    kill -0 "$site" 2>/dev/null ||
        fail "the demo site's web server stopped at once: $(tail -n 1 "$log")"
    [ "$answer" -ne 0 ] || break
    [ "$answer" -ne 2 ] ||
        fail "http://127.0.0.1:$port/Talm1.html is not the demo site's: another program answers there; stop it and run again"
    ((SECONDS < limit)) || fail "the demo site's web server has not answered on 127.0.0.1:$port in 30 s"
    sleep 0.1
done

if [ "$(id -u)" -eq 0 ]; then
    # Chromium's sandbox refuses to run as root: for this launch only, the web
    # engine runs without it. As an ordinary user the sandbox stays on.
    echo "Running as root: starting the reader with QTWEBENGINE_DISABLE_SANDBOX=1"
    QTWEBENGINE_DISABLE_SANDBOX=1 ./build/bin/talmeno
else
    ./build/bin/talmeno
fi
