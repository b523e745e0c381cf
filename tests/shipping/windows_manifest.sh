#!/usr/bin/env bash
# Checks the Windows application manifest: well-formed XML whose settings sit
# in the elements and namespaces where Windows looks for them (Windows ignores
# a setting in the wrong namespace without a word).
#   windows_manifest.sh MANIFEST
set -euo pipefail

manifest=$1

fail() { echo "FAIL: $*" >&2; exit 1; }

xmllint --noout "$manifest" || fail "not well-formed XML"

q() { xmllint --xpath "$1" "$manifest"; }
asm1=urn:schemas-microsoft-com:asm.v1
asm3=urn:schemas-microsoft-com:asm.v3
compat=urn:schemas-microsoft-com:compatibility.v1
ws2005=http://schemas.microsoft.com/SMI/2005/WindowsSettings
ws2016=http://schemas.microsoft.com/SMI/2016/WindowsSettings
el() { echo "*[local-name()='$1' and namespace-uri()='$2']"; }

[ "$(q "count(/$(el assembly $asm1)[@manifestVersion='1.0'])")" = 1 ] || fail "not an assembly manifest v1.0"

# Runs with the caller's rights, never elevated.
level=$(q "string(/$(el assembly $asm1)/$(el trustInfo $asm3)/$(el security $asm3)/$(el requestedPrivileges $asm3)/$(el requestedExecutionLevel $asm3)/@level)")
[ "$level" = asInvoker ] || fail "requestedExecutionLevel is '$level', expected asInvoker"

# Per-monitor DPI awareness v2, with the older settings as fallbacks.
settings="/$(el assembly $asm1)/$(el application $asm3)/$(el windowsSettings $asm3)"
awareness=$(q "string($settings/$(el dpiAwareness $ws2016))")
[ "${awareness%%,*}" = PerMonitorV2 ] || fail "dpiAwareness is '$awareness', expected PerMonitorV2 first"
aware=$(q "string($settings/$(el dpiAware $ws2005))")
[ "$aware" = true/pm ] || fail "dpiAware is '$aware', expected true/pm"

# Supported Windows versions: Vista, 7, 8, 8.1, 10 (and 11), no more, no less.
expected="{1f676c76-80e1-4239-95bb-83d0f6d0da78}
{35138b9a-5d96-4fbd-8e2d-a2440225f93a}
{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}
{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}
{e2011457-1546-43c5-a5fe-008deee3d3f0}"
ids=$(q "/$(el assembly $asm1)/$(el compatibility $compat)/$(el application $compat)/$(el supportedOS $compat)/@Id" \
      | sed -E 's/^ *Id="([^"]*)"$/\1/' | tr 'A-F' 'a-f' | sort)
[ "$ids" = "$expected" ] || fail "supportedOS ids:
$ids
expected:
$expected"
echo "PASS"
