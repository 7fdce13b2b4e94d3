#!/usr/bin/env bash
# diary csv onto standard output when it is a file: a refusal leaves the
# file as it was (opened read-write at its start or within it, or for
# appending, a message on stderr that shares the file kept); a run ended by
# SIGTERM, SIGINT or SIGHUP while it writes cuts the file back to where it
# stood (under Wine: Ctrl-C, the file opened by cmd's >>, as on Windows);
# and a diary a program appends to while csv reads it (as watch does: a row where the footer was,
# the footer after it) is read as it was at open, into a file and into a
# pipe, never refused; one written anew, shorter, meanwhile is said to have
# changed, not called damaged. Natively or as dosilink-cli.exe under Wine.
#
#   diary_csv_stdout.sh native CLI FIXTURES WORK
#   diary_csv_stdout.sh wine CLI.exe FIXTURES WORK TEMPLATE_PREFIX
#
# Exits 0 when every case passed.
. "$(dirname "$0")/diary_bench.sh" "$@"

prior=0123456789012345678901234567890123  # 34 bytes, no newline
diary_args() { echo diary csv "$(name "$1")"; }
if [ "$mode" = wine ]; then
    # cmd_line LINE: LINE run by the prefix's cmd, its redirections made by
    # Windows (a file the Unix shell opened can never change size there).
    cmd_line() {
        wine_env "$prefix"
        (cd "$prefix/drive_c/work" && WINEPREFIX=$prefix wine cmd /c "$1")
    }
    cli_win="C:\\bin\\${cli##*/}"
fi

# 1. Refusals: nothing of the file standard output is open on goes.
#    1<>FILE from its start and from byte 5; >>FILE with 2>&1 (the message
#    stays after what was there).
for fixture in no_footer.html cut_footer.html after_footer.html cut_row.html; do
    keep=$work/out/keep.txt
    printf %s "$prior" >"$keep"
    launch $(diary_args "@f/$fixture") 1<>"$keep" 2>"$work/stderr"
    rc=$?
    expect_rc 1 "$fixture onto 1<>FILE"
    [ "$(cat "$keep")" = "$prior" ] || fail "$fixture onto 1<>FILE: the file became $(wc -c <"$keep") bytes: $(head -c 80 "$keep")"
    printf %s "$prior" >"$keep"
    { head -c 5 >/dev/null; launch $(diary_args "@f/$fixture") 2>"$work/stderr"; } <"$keep" 1<>"$keep"
    [ "$(cat "$keep")" = "$prior" ] || fail "$fixture onto 1<>FILE at byte 5: the file became $(wc -c <"$keep") bytes: $(head -c 80 "$keep")"
    printf '%s\n' "$prior" >"$keep"
    launch $(diary_args "@f/$fixture") >>"$keep" 2>&1
    rc=$?
    expect_rc 1 "$fixture onto >>FILE 2>&1"
    tr -d '\r' <"$keep" >"$work/keep.lf"
    [ "$(head -n 1 "$work/keep.lf")" = "$prior" ] || fail "$fixture onto >>FILE 2>&1: the line before is gone"
    [ "$(wc -l <"$work/keep.lf")" -eq 2 ] && grep -q "nothing written" "$work/keep.lf" ||
        fail "$fixture onto >>FILE 2>&1: not the line before and the message: $(head -c 400 "$work/keep.lf")"
    if [ "$mode" = wine ]; then
        printf '%s\n' "$prior" >"$keep"
        cmd_line "$cli_win $(diary_args "@f/$fixture") >> $(name @w/keep.txt) 2>&1"
        rc=$?
        expect_rc 1 "$fixture onto cmd's >>FILE 2>&1"
        tr -d '\r' <"$keep" >"$work/keep.lf"
        [ "$(head -n 1 "$work/keep.lf")" = "$prior" ] && [ "$(wc -l <"$work/keep.lf")" -eq 2 ] &&
            grep -q "nothing written" "$work/keep.lf" ||
            fail "$fixture onto cmd's >>FILE 2>&1: not the line before and the message: $(head -c 400 "$work/keep.lf")"
    fi
done

# A diary of 1,000,000 rows (the sound fixture's, repeated), and its CSV as
# read while nobody writes it.
python3 - "$fixtures/sound_en.html" "$work/in/big.html" <<'EOF'
import sys
en = open(sys.argv[1], "rb").read()
start = en.index(b"<tr align = center>")
rows = en[start:-22]
count = rows.count(b"<tr")
open(sys.argv[2], "wb").write(en[:start] + rows * (1000000 // count) + en[-22:])
EOF
big=$work/in/big.html
run diary csv @i/big.html
expect_rc 0 "csv of the big diary"
cp "$work/stdout.raw" "$work/big.csv"

# 2. Ended from outside while writing into >>FILE: the file is what it was.
if [ "$mode" = native ]; then
    set -m  # background jobs that SIGINT reaches, as at a terminal
    for sig in TERM INT HUP; do
        keep=$work/out/keep.txt
        printf '%s\n' "$prior" >"$keep"
        "$cli" diary csv "$big" >>"$keep" 2>"$work/stderr" &
        pid=$!
        while [ "$(stat -c %s "$keep")" -le 35 ] && kill -0 $pid 2>/dev/null; do sleep 0.005; done
        kill -s $sig $pid 2>/dev/null
        wait $pid
        rc=$?
        [ $rc -eq 0 ] && fail "SIG$sig: csv ended before the signal came (make the diary larger)"
        [ "$(cat "$keep")" = "$prior" ] || fail "SIG$sig into >>FILE: $(wc -c <"$keep") bytes left, expected the 35 before"
    done
    set +m
else
    # Ctrl-C: SIGINT to the program's Wine process reaches its console
    # control handler.
    keep=$work/out/keep.txt
    printf '%s\n' "$prior" >"$keep"
    cmd_line "$cli_win $(diary_args @i/big.html) >> $(name @w/keep.txt)" 2>"$work/stderr" &
    job=$!
    while [ "$(stat -c %s "$keep")" -le 35 ] && kill -0 $job 2>/dev/null; do sleep 0.005; done
    pkill -INT -f "^C:.bin.${cli##*/} diary csv I:.big\.html"
    wait $job
    rc=$?
    # (A Ctrl-C the process takes the default way also ends it with 0.)
    [ $rc -eq 0 ] && [ "$(stat -c %s "$keep")" -eq $((35 + $(stat -c %s "$work/big.csv"))) ] &&
        fail "Ctrl-C: csv ended before it came (make the diary larger)"
    [ "$(cat "$keep")" = "$prior" ] || fail "Ctrl-C into cmd's >>FILE: $(wc -c <"$keep") bytes left, expected the 35 before"
fi

# 3. A row appended while csv reads: the row over the footer at once, the
#    footer after it only once csv has ended (a writer caught half way,
#    the longest a torn end can last). A helper already running tears the
#    diary as soon as csv's output shows that it is reading.
footer_at=$(( $(stat -c %s "$big") - 22 ))
cp "$big" "$work/big.orig"
tear() {  # tear OUTFILE append|shrink: in the background, until $work/ended appears
    python3 - "$big" "$footer_at" "$1" "$work/ended" "$work/torn" "$2" <<'EOF' &
import os, sys, time
diary, at, out, ended, torn, how = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
text = open(diary, "rb").read(1 << 16)
start = text.index(b"<tr align = center>")
row = text[start:text.index(b"</tr>", start) + 5] + b"\r\n"
deadline = time.time() + 120
while time.time() < deadline and not (os.path.exists(out) and os.path.getsize(out) > 0):
    time.sleep(0.0005)
if how == "shrink":
    # Written anew, shorter: what csv has not read yet is gone.
    os.truncate(diary, at // 2)
    open(torn, "w").close()
    sys.exit(0)
with open(diary, "r+b") as f:
    f.seek(at)
    f.write(row)
open(torn, "w").close()
while not os.path.exists(ended) and time.time() < deadline:
    time.sleep(0.001)
with open(diary, "r+b") as f:
    f.seek(at + len(row))
    f.write(b"</table></body></html>")
EOF
    tear_pid=$!
}
for target in file pipe; do
    cp "$work/big.orig" "$big"
    rm -f "$work/ended" "$work/torn" "$work/csv.out"
    tear "$work/csv.out" append
    sleep 0.3  # the helper's start
    if [ $target = file ]; then
        launch diary csv "$(name @i/big.html)" >>"$work/csv.out" 2>"$work/stderr.raw"
        rc=$?
    else
        launch diary csv "$(name @i/big.html)" 2>"$work/stderr.raw" | cat >>"$work/csv.out"
        rc=${PIPESTATUS[0]}
    fi
    touch "$work/ended"
    wait $tear_pid
    tr -d '\r' <"$work/stderr.raw" >"$work/stderr"
    what="csv into a $target while a row is appended"
    [ -e "$work/torn" ] || fail "$what: the diary was not written while csv ran"
    expect_rc 0 "$what"
    grep -q -e "repair" -e "does not accept" "$work/stderr" && fail "$what: a sound diary called damaged: $(head -c 300 "$work/stderr")"
    cmp -s "$work/csv.out" "$work/big.csv" || fail "$what: not the CSV of the diary as it was at open ($(wc -c <"$work/csv.out") bytes, expected $(wc -c <"$work/big.csv"))"
done

# 4. A diary written anew, shorter, while csv reads it: said as such, not
#    called damaged, and the file standard output is on cut back (under
#    Wine the file cmd's >> opened).
cp "$work/big.orig" "$big"
rm -f "$work/ended" "$work/torn"
out4=$work/csv.out
[ "$mode" = wine ] && out4=$work/out/csv.out
printf '%s\n' "$prior" >"$out4"
tear "$work/csv.out.grow" shrink
sleep 0.3
# The helper watches a second name: the file itself starts non-empty.
( while [ ! -e "$work/ended" ]; do
      [ "$(stat -c %s "$out4")" -gt 35 ] && { echo >"$work/csv.out.grow"; break; }
      sleep 0.0005
  done ) &
watcher=$!
if [ "$mode" = wine ]; then
    cmd_line "$cli_win diary csv $(name @i/big.html) >> $(name @w/csv.out)" 2>"$work/stderr.raw"
else
    launch diary csv "$(name @i/big.html)" >>"$out4" 2>"$work/stderr.raw"
fi
rc=$?
touch "$work/ended"
wait $tear_pid $watcher
tr -d '\r' <"$work/stderr.raw" >"$work/stderr"
what="csv of a diary written anew while it is read"
[ -e "$work/torn" ] || fail "$what: the diary was not written while csv ran"
expect_rc 1 "$what"
expect_one_error_line "$what" "the file changed while it was read"
grep -q -e "repair" -e "does not accept" "$work/stderr" && fail "$what: called damaged: $(head -c 300 "$work/stderr")"
[ "$(cat "$out4")" = "$prior" ] || fail "$what: standard output's file not cut back ($(wc -c <"$out4") bytes)"

# The large files go once they have served (kept for a look when a case failed).
[ "$failures" -eq 0 ] && rm -f "$big" "$work/big.orig" "$work/big.csv" "$out4" "$work/stdout.raw" "$work/stdout"
echo "diary_csv_stdout: $failures failure(s)"
[ "$failures" -eq 0 ]
