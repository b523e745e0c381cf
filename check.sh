#!/usr/bin/env bash
# Installs what is missing, builds Talmeno and runs the whole test suite under Xvfb.
#   ./check.sh [extra cmake configure arguments]
set -euo pipefail
cd "$(dirname "$0")"

./.ci/deps test ship
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build --parallel "$(nproc)"
# The tests start the web engine, whose Chromium sandbox refuses to run as
# root; they run it without (QTWEBENGINE_DISABLE_SANDBOX=1 in each test's
# environment only, see tests/CMakeLists.txt).
cd build
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ctest --output-on-failure --timeout 600 -LE timing
