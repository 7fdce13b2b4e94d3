#!/usr/bin/env bash
# Fails unless each Windows program is shipped stripped: no .debug_* section
# left in PROGRAM.exe, a .gnu_debuglink naming PROGRAM.exe.debug, and that
# file beside it, holding the debug sections, with the CRC the link records
# (a stale debug file would make a crash address read wrong).
#   tests/win/check_shipped.sh PROGRAM.exe...
set -u
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; status=1; }
sections() { x86_64-w64-mingw32-objdump -h "$1" | awk '$1 ~ /^[0-9]+$/ { print $2 }'; }
for exe in "$@"; do
    [ -f "$exe" ] || { fail "$exe: missing"; continue; }
    debug="$exe.debug"
    name=$(basename "$debug")
    left=$(sections "$exe" | grep '^\.debug_' | tr '\n' ' ')
    [ -z "$left" ] || fail "$exe still carries debug sections: $left"
    link="$work/link"
    if x86_64-w64-mingw32-objcopy --dump-section .gnu_debuglink="$link" "$exe" "$work/copy" 2>/dev/null && [ -s "$link" ]; then
        # The link: the file name, NUL, padding to 4 bytes, the CRC-32 of the file (little-endian).
        python3 - "$link" "$name" "$debug" <<'EOF' || status=1
import os, struct, sys, zlib
data, name, debug = open(sys.argv[1], "rb").read(), sys.argv[2], sys.argv[3]
linked = data.split(b"\0", 1)[0].decode("latin-1")
if linked != name:
    sys.exit("%s: the debug link names %r, not %r" % (debug[:-6], linked, name))
if not os.path.isfile(debug):
    sys.exit("%s: missing" % debug)
crc = struct.unpack("<I", data[-4:])[0]
if crc != zlib.crc32(open(debug, "rb").read()):
    sys.exit("%s: its CRC does not match the debug link of %s" % (debug, debug[:-6]))
EOF
    else
        fail "$exe: no .gnu_debuglink section"
    fi
    rm -f "$link" "$work/copy"
    if [ -f "$debug" ]; then
        for s in .debug_info .debug_line; do
            sections "$debug" | grep -qx -- "$s" || fail "$debug: no $s section"
        done
    fi
    echo "$exe: $(stat -c %s "$exe") bytes shipped; $(basename "$debug"): $(stat -c %s "$debug" 2>/dev/null || echo none) bytes"
done
exit $status
