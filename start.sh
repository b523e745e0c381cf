#!/usr/bin/env bash
# Installs what building and running Talmeno need if it is missing, builds the
# program, serves the demo site on http://127.0.0.1:8150 and starts the
# reader. Closing the reader stops the site.
set -euo pipefail
cd "$(dirname "$0")"

./.ci/deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program and its web module; ./check.sh builds the tests.
cmake --build build --parallel "$(nproc)" --target talmeno talmeno_web

python3 -m http.server 8150 --bind 127.0.0.1 --directory demo-site >/dev/null 2>&1 &
site=$!
trap 'kill $site 2>/dev/null' EXIT

if [ "$(id -u)" -eq 0 ]; then
    # Chromium's sandbox refuses to run as root: for this launch only, the web
    # engine runs without it. As an ordinary user the sandbox stays on.
    echo "Running as root: starting the reader with QTWEBENGINE_DISABLE_SANDBOX=1"
    QTWEBENGINE_DISABLE_SANDBOX=1 ./build/bin/talmeno
else
    ./build/bin/talmeno
fi
