#!/usr/bin/env bash
# Installs the build tree into a scratch prefix (cmake --install) and checks
# the desktop integration there: the files are where desktops look for them,
# the desktop entry and the AppStream metainfo pass their validators, and they
# name each other, the icon and the program consistently.
#   desktop_files.sh BUILD_DIR
set -euo pipefail

build=$1
id=io.github.talmeno.Talmeno

fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
svg=$prefix/share/icons/hicolor/scalable/apps/$id.svg
png=$prefix/share/icons/hicolor/256x256/apps/$id.png
for file in "$prefix/bin/talmeno" "$desktop" "$metainfo" "$svg" "$png"; do
    [ -f "$file" ] || fail "not installed: ${file#"$prefix"/}"
done
# The program's web module, in its private directory under the libraries.
compgen -G "$prefix/lib/talmeno/talmeno-web.so" >/dev/null \
    || compgen -G "$prefix/lib/*/talmeno/talmeno-web.so" >/dev/null \
    || fail "the web module is not installed under $prefix/lib"

echo "== desktop-file-validate"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"

echo "== appstreamcli validate"
appstreamcli validate --no-net --explain "$metainfo" || fail "the metainfo does not validate"
# The whole installed tree: the metainfo's launchable must be an installed
# desktop entry, and so on.
appstreamcli validate-tree --no-net "$prefix" || fail "the installed tree does not validate"

echo "== consistency"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Type)" = Application ] || fail "Type=$(entry Type)"
[ "$(entry Name)" = Talmeno ] || fail "Name=$(entry Name)"
[ "$(entry Terminal)" = false ] || fail "Terminal=$(entry Terminal)"
# Exec names the installed program; Icon names the installed icons by the
# entry's own id.
exec_line=$(entry Exec)
[ -x "$prefix/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not an installed program"
[ "$(entry Icon)" = "$id" ] || fail "Icon=$(entry Icon), expected $id"
grep -q '^Categories=.*Education;' "$desktop" || fail "not in the Education category"

xpath() { xmllint --xpath "$1" "$metainfo"; }
[ "$(xpath 'string(/component/id)')" = "$id" ] || fail "metainfo id"
[ "$(xpath 'string(/component/@type)')" = desktop-application ] || fail "component type"
[ "$(xpath 'string(/component/launchable[@type="desktop-id"])')" = "$id.desktop" ] || fail "launchable"
[ "$(xpath 'string(/component/metadata_license)')" = CC0-1.0 ] || fail "metadata_license"
[ "$(xpath 'string(/component/project_license)')" = MIT ] || fail "project_license"
[ "$(xpath 'count(/component/content_rating[@type="oars-1.1"])')" = 1 ] || fail "content rating"
[ "$(xpath 'string(/component/provides/binary)')" = "${exec_line%% *}" ] || fail "provides/binary"

echo "== icons"
xmllint --noout "$svg" || fail "the SVG icon is not well-formed"
[ "$(xmllint --xpath 'local-name(/*)' "$svg")" = svg ] || fail "the SVG icon is not an SVG"
file -b "$png" | grep -q '^PNG image data, 256 x 256,' || fail "the bitmap icon is not a 256x256 PNG: $(file -b "$png")"
echo "PASS"
