#!/usr/bin/env bash
# Builds the Debian package from the build tree with CPack, installs it on this
# machine, starts the installed reader on the X display, closes its window as
# a window manager would and checks that it exits with status 0; then removes
# the package again, whatever happened.
#   debian_package.sh BUILD_DIR VERSION
# It leaves the machine as it found it: it installs the package only where no
# talmeno package is installed (nor left with its configuration), and only
# when that installs nothing else; it removes only the package it installed.
# Exits 77, which CTest counts as skipped, saying why, when it cannot: not
# root, or a talmeno package already there.
set -euo pipefail

build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
package=talmeno

fail() { echo "FAIL: $*" >&2; exit 1; }

skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
# What dpkg knows of a talmeno package: nothing, or "not-installed", when there is none.
state=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
if [ -n "$state" ] && [ "$state" != not-installed ]; then
    skip "a $package package is on this machine ($state, version $(dpkg-query -W -f='${Version}' "$package")):" \
        "the test would replace it, and cannot put it back"
fi
[ -n "${DISPLAY:-}" ] || fail "no X display (DISPLAY is not set)"

work=$(mktemp -d)
reader=
installed= # set once this run has installed its package
cleanup() {
    if [ -n "$reader" ] && kill -0 "$reader" 2>/dev/null; then
        kill -KILL "$reader" 2>/dev/null || true
    fi
    if [ -n "$installed" ] && dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$'; then
        dpkg --purge "$package" >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== Building the package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$work"/*.deb)
((${#debs[@]} == 1)) || fail "expected one .deb, got: ${debs[*]:-none}"
deb=${debs[0]}
echo "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
# Found by dpkg-shlibdeps from the binary, not written by hand: the C
# library and the Qt libraries the reader links, with their versions.
depends=$(field Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6webenginewidgets6; do
    [[ ", $depends" == *", $lib (>= "* ]] || fail "Depends lacks a versioned $lib: $depends"
done

# Reading aloud: the speech service and Qt's plug-in for it, which no binary links.
for speech in qt6-speech-speechd-plugin speech-dispatcher; do
    [[ ", $depends," == *", $speech,"* || ", $depends," == *", $speech "* ]] || fail "Depends lacks $speech: $depends"
done

for recommended in qt6-translations-l10n qt6-wayland; do
    [[ ", $(field Recommends)," == *", $recommended,"* ]] || fail "Recommends lacks $recommended: $(field Recommends)"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in \
    ./usr/bin/talmeno \
    ./usr/share/applications/io.github.talmeno.Talmeno.desktop \
    ./usr/share/metainfo/io.github.talmeno.Talmeno.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/io.github.talmeno.Talmeno.svg \
    ./usr/share/icons/hicolor/256x256/apps/io.github.talmeno.Talmeno.png
do
    grep -qxF "$file" <<<"$contents" || fail "the package lacks $file"
done
# The web module, in the program's private directory under the libraries.
grep -qE '^\./usr/lib/([^/]+/)?talmeno/talmeno-web\.so$' <<<"$contents" \
    || fail "the package lacks the web module (usr/lib/…/talmeno/talmeno-web.so)"

echo "== Installing it"
# Only the package: whatever else apt would install with it would stay behind.
others=$(apt-get install -s -q --no-install-recommends "$deb" 2>/dev/null | awk '$1 == "Inst" && $2 != "'"$package"'" { print $2 }')
[ -z "$others" ] || skip "installing the package would also install $(echo $others), which the test could not take away again"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
dpkg-query -W -f='${Status} ${Version}\n' "$package"
[ "$(dpkg-query -W -f='${Version}' "$package")" = "$version" ] || fail "installed version"
[ -x /usr/bin/talmeno ] || fail "/usr/bin/talmeno is not there"

echo "== Starting /usr/bin/talmeno"
# Chromium's sandbox refuses to run as root: off for this launch only.
QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb /usr/bin/talmeno >"$work/reader.log" 2>&1 &
reader=$!

window=
for _ in $(seq 300); do # up to 60 s
    kill -0 "$reader" 2>/dev/null || { cat "$work/reader.log" >&2; fail "the reader ended before showing its window"; }
    window=$(xdotool search --all --onlyvisible --pid "$reader" --name '^Talmeno$' 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { cat "$work/reader.log" >&2; fail "no visible window titled Talmeno"; }
echo "window $window: \"$(xdotool getwindowname "$window")\""
# Once the window is on screen the program loads its web module, found from
# its own installed place.
module=
for _ in $(seq 300); do # up to 60 s
    module=$(grep -oE '/usr/lib/\S*talmeno/talmeno-web\.so$' "/proc/$reader/maps" | head -n1) || true
    [ -n "$module" ] && break
    grep -q "web view cannot be shown" "$work/reader.log" && break
    sleep 0.2
done
[ -n "$module" ] || { cat "$work/reader.log" >&2; fail "the installed reader did not load its web module"; }
echo "web module loaded: $module"
# The class that the desktop entry's StartupWMClass names.
xdotool search --all --pid "$reader" --classname '^talmeno$' | grep -qx "$window" \
    || fail "the window's WM_CLASS is not talmeno"

echo "== Closing it"
# Debian's python3, which python3-xlib is installed for.
/usr/bin/python3 "$here/close_window.py" "$window" || fail "could not ask the window to close"
for _ in $(seq 150); do # up to 30 s
    kill -0 "$reader" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$reader" 2>/dev/null && { cat "$work/reader.log" >&2; fail "the reader still runs after its window was closed"; }
status=0
wait "$reader" || status=$?
reader=
[ "$status" -eq 0 ] || { cat "$work/reader.log" >&2; fail "the reader exited with status $status"; }
echo "exited with status 0"

echo "== Removing the package"
dpkg --purge "$package" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --purge failed"; }
installed=
[ ! -e /usr/bin/talmeno ] || fail "/usr/bin/talmeno is still there after removing the package"
echo "PASS"
