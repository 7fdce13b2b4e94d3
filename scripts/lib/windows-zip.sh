#!/usr/bin/env bash
# Makes the Windows download: OUT/dosilink-VERSION-windows-x64.zip holding
# one folder of that name with dosilink.exe, dosilink-cli.exe (as built,
# stripped), README.txt (CRLF, the version filled in), monitoring\ and the
# licence when the tree has one. Prints the zip's path.
#   scripts/lib/windows-zip.sh BUILD_WIN_DIR OUT_DIR
set -euo pipefail
win=$(cd "${1:?usage: $0 BUILD_WIN_DIR OUT_DIR}" && pwd)
out=${2:?usage: $0 BUILD_WIN_DIR OUT_DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")
[ -n "$version" ] || { echo "windows-zip: no project version in $win/CMakeCache.txt" >&2; exit 1; }
name=dosilink-$version-windows-x64
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dir=$stage/$name
mkdir -p "$dir/monitoring"
cp "$win/dosilink.exe" "$win/dosilink-cli.exe" "$dir/"
# Windows' own tools (Notepad of old) want CRLF.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$root/packaging/windows/README.txt" >"$dir/README.txt"
for f in "$root"/monitoring/*; do
    sed 's/$/\r/' "$f" >"$dir/monitoring/$(basename "$f")"
done
for f in LICENSE LICENSE.txt LICENCE COPYING; do
    [ -f "$root/$f" ] && sed 's/$/\r/' "$root/$f" >"$dir/LICENSE.txt"
done
rm -f "$out/$name.zip"
(cd "$stage" && TZ=UTC zip -X -q -r "$out/$name.zip" "$name")
echo "$out/$name.zip"
