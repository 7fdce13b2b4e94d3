#!/usr/bin/env bash
# Runs a Windows test program against the virtual instrument: mounts
# dosilink-instrument, maps it as removable drive G: and its bench folder
# (log, control relay) as fixed drive E: in a fresh Wine prefix, runs the
# program there and tears everything down.
#   tests/win/instrument_link.sh NATIVE_INSTRUMENT TEMPLATE PROGRAM.exe [ARGS...]
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 3 ] || { echo "usage: $0 NATIVE_INSTRUMENT TEMPLATE PROGRAM.exe [ARGS...]" >&2; exit 2; }
export DOSILINK_INSTRUMENT=$1
template=$2
shift 2
bench=$(mktemp -d /tmp/dosilink-instrument-link.XXXXXX) || exit 1
cleanup() {
    "$root/scripts/instrument-bench" stop --dir "$bench"
    rm -rf --one-file-system "$bench"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$root/scripts/instrument-bench" start --dir "$bench" --template "$template" --letter g --relay-letter e \
    -- --seed 11 --step 0.5 >/dev/null || exit 1
"$root/scripts/instrument-bench" exec --dir "$bench" "$@"
