#!/usr/bin/env bash
# The Windows download as scripts/build makes it: the zip's files, README.txt
# in CRLF with the version, the service commands, the live page and the
# diary's place; then, unpacked into a fresh Wine prefix (C:\DosiLink),
# dosilink-cli.exe tells its version and runs `service status`, and
# dosilink.exe opens its window (under a display of with_display.sh).
#   tests/win/dist_zip.sh BUILD_WIN_DIR TEMPLATE WORK_DIR
set -u
win=${1:?usage: $0 BUILD_WIN_DIR TEMPLATE WORK_DIR}
template=${2:?}
work=${3:?}
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/wine.sh"
status=0
fail() { echo "FAIL $1"; status=1; }
ok() { echo "ok   $1"; }

rm -rf "$work" && mkdir -p "$work"
zip=$("$root/scripts/lib/windows-zip.sh" "$win" "$work/dist") || { echo "FAIL the zip was not made"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")
name=dosilink-$version-windows-x64
[ "$(basename "$zip")" = "$name.zip" ] && ok "named $name.zip" || fail "named $(basename "$zip")"
want="$name/ $name/README.txt $name/dosilink-cli.exe $name/dosilink.exe $name/monitoring/ $name/monitoring/alertmanager.yml $name/monitoring/dosilink-rules.yml $name/monitoring/prometheus.yml"
got=$(unzip -Z1 "$zip" | sort | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$(echo $want | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')" ] && ok "the files" || fail "the files: $got"

wine_make_template "$template" || exit 1
prefix=$(wine_new_prefix "$template") || exit 1
trap 'wine_teardown "$prefix" >/dev/null 2>&1; rm -rf "$work"' EXIT
(cd "$prefix/drive_c" && unzip -q "$zip" && mv "$name" DosiLink) || fail "unpacked"
dir=$prefix/drive_c/DosiLink
readme=$dir/README.txt
python3 - "$readme" "$version" <<'PY' && ok "README.txt: CRLF, the version, the service, the page, the diary" || status=1
import sys
data = open(sys.argv[1], "rb").read()
lines = data.split(b"\n")
bad = [i for i, l in enumerate(lines[:-1]) if not l.endswith(b"\r")]
if bad or lines[-1] != b"" or b"\r\r" in data:
    sys.exit(f"FAIL README.txt: lines without CRLF: {bad[:5]}")
text = data.decode("ascii")
for need in ("DosiLink " + sys.argv[2], "dosilink-cli.exe service install", "net start DosiLinkWatch",
             "net stop DosiLinkWatch", "dosilink-cli.exe service remove", "dosilink-cli.exe service status",
             "http://127.0.0.1:9731/", "C:\\ProgramData\\DosiLink\\diary.html", "dosilink.exe", "monitoring\\"):
    if need not in text:
        sys.exit(f"FAIL README.txt lacks {need!r}")
PY
wine_env "$prefix"
export WINEPREFIX=$prefix
wine_start_server "$prefix"
out=$(cd "$dir" && wine 'C:\DosiLink\dosilink-cli.exe' --version 2>/dev/null | tr -d '\r')
case $out in "dosilink-cli $version "*) ok "dosilink-cli.exe runs: $out" ;; *) fail "dosilink-cli.exe --version: '$out'" ;; esac
out=$(cd "$dir" && wine 'C:\DosiLink\dosilink-cli.exe' service status 2>&1 | tr -d '\r')
rc=$?
[ "$out" = "DosiLinkWatch: not installed" ] && ok "service status: not installed" || fail "service status: '$out'"
(cd "$dir" && exec wine 'C:\DosiLink\dosilink.exe' >/dev/null 2>&1) &
shown=
for _ in $(seq 100); do
    if xdotool search --onlyvisible --class dosilink.exe >/dev/null 2>&1; then shown=1; break; fi
    sleep 0.2
done
[ -n "$shown" ] && ok "dosilink.exe runs: its window is shown" || fail "dosilink.exe showed no window"
wine_stop_server "$prefix"
wait
exit $status
