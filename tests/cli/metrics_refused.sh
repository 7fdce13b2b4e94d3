#!/usr/bin/env bash
# The Windows build has no HTTP server: watch --metrics must say so in one
# line on stderr and exit 2, before it looks for an instrument.
#   tests/cli/metrics_refused.sh RUNNER... PROGRAM.exe
# RUNNER: the emulator command that runs a Windows program (scripts/wine-run
# with its options).
set -u
[ $# -ge 1 ] || { echo "usage: $0 RUNNER... PROGRAM.exe" >&2; exit 2; }
work=$(mktemp -d /tmp/dl-refused.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
"$@" watch --metrics 127.0.0.1:9731 >"$work/out" 2>"$work/err"
rc=$?
fail=0
# Wine's own lines (fixme:, err:, wine: ...) are not the program's; the
# C runtime writes a line end as CR LF.
tr -d '\r' <"$work/err" | grep -v -E '^(wine|fixme|err|warn|trace)[:-]' >"$work/err.own"
expected='--metrics is not available in this build'
if [ $rc -ne 2 ]; then echo "FAIL exit code $rc, not 2"; fail=1; fi
if [ "$(cat "$work/err.own")" != "$expected" ]; then
    echo "FAIL stderr is not the one line \"$expected\":"; cat "$work/err"; fail=1
fi
if [ -s "$work/out" ]; then echo "FAIL something on stdout:"; cat "$work/out"; fail=1; fi
[ $fail -eq 0 ] && echo "ok   --metrics refused: \"$expected\", exit 2"
exit $fail
