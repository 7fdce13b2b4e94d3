#!/usr/bin/env bash
# diary csv -o converts and writes on threads beside the reading: the file
# it puts in place holds the same bytes as the CSV onto standard output,
# which is converted in line on the one thread. A diary of several batches
# of rows and blocks of output, with a change of instrument and pauses in
# it, a file written over and a cut-short diary refused with nothing left.
# Also run in the thread-sanitizer build.
#
#   diary_csv_threads.sh CLI CLI_DIARY_GEN WORK
set -u
cli=$1 gen=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 510000 rows: two changes of instrument (at rows 250000 and 500000, the
# second to a text of the same length), five pauses.
"$gen" "$work/d.html" 510000 3 mixed 5 || { echo "generator failed"; exit 1; }
"$cli" diary csv "$work/d.html" >"$work/stdout.csv" || fail "csv onto stdout: exit code $?"
printf 'old contents' >"$work/out.csv"
"$cli" diary csv "$work/d.html" -o "$work/out.csv" 2>"$work/err" || fail "csv -o: exit code $?: $(cat "$work/err")"
cmp -s "$work/stdout.csv" "$work/out.csv" || fail "csv -o differs from csv onto stdout: $(cmp "$work/stdout.csv" "$work/out.csv")"
[ "$(grep -c '^[0-9]' "$work/out.csv")" -eq 510000 ] || fail "csv -o: not 510000 rows"
[ "$(grep -c 'No. 126 v1.08' "$work/out.csv")" -eq 10000 ] || fail "csv -o: not 10000 rows of the third instrument"
# --mode and --excel take the one-thread conversion: the same rows as before.
"$cli" diary csv "$work/d.html" --mode Gamma -o "$work/gamma.csv" || fail "csv --mode -o: exit code $?"
"$cli" diary csv "$work/d.html" --mode Gamma >"$work/gamma_stdout.csv"
cmp -s "$work/gamma.csv" "$work/gamma_stdout.csv" || fail "csv --mode -o differs from onto stdout"
# A diary cut short is refused: the file written over stays as it was.
head -c 20000000 "$work/d.html" >"$work/cut.html"
"$cli" diary csv "$work/cut.html" -o "$work/out.csv" 2>/dev/null
rc=$?
[ $rc -eq 1 ] || fail "cut-short diary: exit code $rc, expected 1"
cmp -s "$work/stdout.csv" "$work/out.csv" || fail "cut-short diary: the file written over changed"
[ -z "$(ls "$work" | grep -v -E '^(d|cut)\.html$|\.csv$|^err$')" ] || fail "left behind: $(ls "$work")"

if [ $failures -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "csv -o on threads: the same bytes as on one"
