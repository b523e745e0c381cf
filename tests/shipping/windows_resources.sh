#!/usr/bin/env bash
# Compiles the generated Windows resource script with MinGW's windres and reads
# the result back: the version resource carries the project's version and the
# program's names, and the manifest is embedded as resource 1 of type
# RT_MANIFEST, unless MSVC's linker is to embed it (TALMENO_MANIFEST_FROM_LINKER).
#   windows_resources.sh GENERATED_RC VERSION MANIFEST
set -euo pipefail

rc=$1
version=$2
manifest=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# windres wants a C preprocessor; the cross compiler is not installed, the
# build machine's own cpp does the same job for a resource script.
windres() { x86_64-w64-mingw32-windres --preprocessor=cpp "$@"; }

echo "== Compiling $rc"
windres -i "$rc" -O res -o "$work/talmeno.res" || fail "windres could not compile $rc"
windres -i "$work/talmeno.res" -O rc -o "$work/decoded.rc"
head -n 40 "$work/decoded.rc"

IFS=. read -r major minor patch tweak <<<"$version"
numbers="$major, $minor, $patch, ${tweak:-0}"
grep -Eq "^ *FILEVERSION $numbers\$" "$work/decoded.rc" || fail "FILEVERSION is not $numbers"
grep -Eq "^ *PRODUCTVERSION $numbers\$" "$work/decoded.rc" || fail "PRODUCTVERSION is not $numbers"
grep -Eq '^ *FILETYPE 0x1$' "$work/decoded.rc" || fail "not marked as an application (VFT_APP)"
value() { grep -E "^ *VALUE \"$1\", " "$work/decoded.rc" | sed -E 's/^ *VALUE "[^"]*", "(.*)"$/\1/'; }
[ "$(value FileDescription)" = Talmeno ] || fail "FileDescription: $(value FileDescription)"
[ "$(value ProductName)" = Talmeno ] || fail "ProductName: $(value ProductName)"
[ "$(value FileVersion)" = "$version" ] || fail "FileVersion: $(value FileVersion)"
[ "$(value ProductVersion)" = "$version" ] || fail "ProductVersion: $(value ProductVersion)"
[ "$(value OriginalFilename)" = talmeno.exe ] || fail "OriginalFilename: $(value OriginalFilename)"
grep -Eq '^ *VALUE "Translation", 0x409, 1200$' "$work/decoded.rc" || fail "no U.S. English/Unicode translation entry"

# The manifest, byte for byte, as resource 1 of type 24.
grep -Eq '^1 24 ' "$work/decoded.rc" || fail "no manifest resource (1 RT_MANIFEST)"
python3 - "$work/talmeno.res" "$manifest" <<'PY' || fail "the embedded manifest is not the manifest file"
import struct, sys
data = open(sys.argv[1], "rb").read()
manifest = open(sys.argv[2], "rb").read()
# A .res file is a list of entries: DataSize, HeaderSize, then the header
# (type and name as 0xFFFF + ordinal or as strings), then the data, each
# entry aligned to 4 bytes.
pos = 0
while pos + 8 <= len(data):
    size, header = struct.unpack_from("<II", data, pos)
    kind = struct.unpack_from("<HH", data, pos + 8)
    name = struct.unpack_from("<HH", data, pos + 12)
    body = data[pos + header:pos + header + size]
    if kind == (0xFFFF, 24) and name == (0xFFFF, 1):
        sys.exit(0 if body == manifest else 1)
    pos = (pos + header + size + 3) & ~3
sys.exit(1)
PY

echo "== Compiling it for MSVC's linker"
windres -DTALMENO_MANIFEST_FROM_LINKER -i "$rc" -O rc -o "$work/msvc.rc" || fail "windres could not compile $rc"
grep -Eq '^1 24 ' "$work/msvc.rc" && fail "the manifest is embedded although the linker embeds it"
grep -Eq "^ *FILEVERSION $numbers\$" "$work/msvc.rc" || fail "no version resource without the manifest"
echo "PASS"
