#!/usr/bin/env bash
# dosilink-cli's diary subcommands (csv, check, repair; plot and report where
# files are concerned) on the committed fixtures, on bad input and on outputs
# that are no ordinary new file, natively or as dosilink-cli.exe under Wine;
# the same table of cases either way, less what Wine has not (FIFOs,
# symbolic links as such, permission bits).
#
#   diary_cli.sh native CLI FIXTURES WORK
#   diary_cli.sh wine CLI.exe FIXTURES WORK TEMPLATE_PREFIX
#
# Under Wine the fixtures are drive F: and the work folder drive W: of one
# prefix kept for the whole run. Exits 0 when every case passed.
. "$(dirname "$0")/diary_bench.sh" "$@"

# 1. csv of the sound diaries equals the expected CSV, byte for byte (CRLF
#    lines), on stdout and with -o.
for d in sound_en sound_ru; do
    run diary csv "@f/$d.html"
    expect_rc 0 "csv $d"
    cmp -s "$work/stdout.raw" "$fixtures/expected/$d.csv" || fail "csv $d: stdout differs from expected/$d.csv"
    [ -s "$work/stderr" ] && fail "csv $d: stderr not empty: $(cat "$work/stderr")"
    run diary csv "@f/$d.html" -o "@w/$d.csv"
    expect_rc 0 "csv $d -o"
    cmp -s "$work/out/$d.csv" "$fixtures/expected/$d.csv" || fail "csv $d -o: file differs from expected/$d.csv"
    [ -s "$work/stdout" ] && fail "csv $d -o: wrote to stdout"
done

# 2. check: findings and verdict of every fixture: exit 0 only when sound,
#    3 when the other subcommands read it all the same, else 1.
for f in "$fixtures"/*.html "$fixtures"/*.txt; do
    n=${f##*/}
    run diary check "@f/$n"
    want=1
    case $n in sound_*) want=0 ;; backwards.html | malformed.html | numbering.html) want=3 ;; esac
    expect_rc $want "check $n"
    cmp -s "$work/stdout" "$fixtures/expected/${n%.*}.check" ||
        fail "check $n: output differs from expected/${n%.*}.check: $(diff "$work/stdout" "$fixtures/expected/${n%.*}.check" | head -5)"
done

# 3. repair: the copy is accepted and checks sound; the input is untouched;
#    the changes are reported with their offsets.
for n in cut_row no_footer cut_footer after_footer sound_en; do
    before=$(md5sum <"$fixtures/$n.html")
    run diary repair "@f/$n.html" -o "@w/$n.fixed.html"
    expect_rc 0 "repair $n"
    sed "s|$(name "@w/$n.fixed.html" | sed 's/\\/\\\\/g')|FIXED|" "$work/stdout" >"$work/repair.out"
    cmp -s "$work/repair.out" "$fixtures/expected/$n.repair" ||
        fail "repair $n: report differs: $(diff "$work/repair.out" "$fixtures/expected/$n.repair" | head -5)"
    [ "$(md5sum <"$fixtures/$n.html")" = "$before" ] || fail "repair $n: the input changed"
    run diary check "@w/$n.fixed.html"
    expect_rc 0 "check of repaired $n"
    tail -n 1 "$work/stdout" | grep -q "the program accepts the file" || fail "repaired $n: not accepted: $(cat "$work/stdout")"
done
# Whole rows are kept byte for byte: the repaired copy of a file cut in its
# last row is the sound diary less that row.
run diary csv "@w/cut_row.fixed.html"
head -n -1 "$fixtures/expected/sound_en.csv" | cmp -s - "$work/stdout.raw" || fail "repaired cut_row: rows differ from the sound diary's"
# Repairs the program still accepts but that leave faults are not hidden.
run diary repair "@f/numbering.html" -o "@w/numbering.fixed.html"
expect_rc 0 "repair numbering"
run diary check "@w/numbering.fixed.html"
expect_rc 3 "check of repaired numbering"
cmp -s "$work/stdout" "$fixtures/expected/numbering.check" || fail "repaired numbering: findings changed"

# 4. What cannot be repaired is refused with one line, nothing written.
for n in empty.html not_a_diary.txt footer_only.html; do
    run diary repair "@f/$n" -o "@w/$n.fixed"
    expect_rc 1 "repair $n"
    expect_one_error_line "repair $n" "nothing written"
    [ -e "$work/out/$n.fixed" ] && fail "repair $n: wrote an output"
done
cp "$fixtures/cut_row.html" "$work/out/in_place.html"
run diary repair "@w/in_place.html" -o "@w/in_place.html"
expect_rc 2 "repair in place"
expect_one_error_line "repair in place" "never changes its input"
cmp -s "$work/out/in_place.html" "$fixtures/cut_row.html" || fail "repair in place: the input changed"
run diary csv "@w/in_place.html" -o "@w/in_place.html"
expect_rc 2 "csv over its input"
cmp -s "$work/out/in_place.html" "$fixtures/cut_row.html" || fail "csv over its input: the input changed"

# 5. Bad input: one clear line on stderr, exit 1, never a crash.
mkdir -p "$work/in/folder.html"
truncate -s 1T "$work/in/sparse.html"
python3 -c '
import random, sys
r = random.Random(11)
sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(300000)))' >"$work/in/garbage.bin"
python3 -c '
import random, sys
r = random.Random(12)
parts = [b"<tr", b"</tr>", b"<td>", b"</td>", b"</table>", b"<tr align = center>", b"1e300", b"nan", b"\x00", b"\n"]
sys.stdout.buffer.write(b"".join(r.choice(parts) for _ in range(40000)) + b"</table></body></html>")' >"$work/in/tags.html"
for cmd in csv check; do
    for n in missing.html folder.html sparse.html garbage.bin; do
        run diary $cmd "@i/$n"
        expect_rc 1 "$cmd $n"
        case $cmd:$n in
            check:sparse.html | check:garbage.bin) grep -q "the program refuses the file" "$work/stdout" || fail "check $n: $(cat "$work/stdout")" ;;
            *) expect_one_error_line "$cmd $n" ;;
        esac
    done
    run diary $cmd "@f/not_a_diary.txt"
    expect_rc 1 "$cmd not_a_diary.txt"
    run diary $cmd "@i/tags.html"
    [ $rc -eq 0 ] || [ $rc -eq 1 ] || [ $rc -eq 3 ] || fail "$cmd tags.html: exit code $rc"
done
# A year of nine digits (as a clock set by hand could write) compares, and
# prints, without overflow.
python3 -c '
import sys
data = open(sys.argv[1], "rb").read().replace(b"22.12.2026", b"22.12.999999999", 1)
open(sys.argv[2], "wb").write(data)' "$fixtures/sound_en.html" "$work/in/far_year.html"
run diary check "@i/far_year.html"
expect_rc 3 "check far_year.html"
grep -q "date goes back from 999999999-12-22T08:01:52 to 2026-12-22T08:02:52" "$work/stdout" ||
    fail "check far_year.html: $(cat "$work/stdout")"
run diary csv "@i/far_year.html"
expect_rc 0 "csv far_year.html"
grep -q "^1,999999999-12-22T08:01:52,Gamma," "$work/stdout" || fail "csv far_year.html: $(head -2 "$work/stdout")"
# Control characters in a description (raw, and as a reference) come out of
# csv as U+FFFD, tab as it is: every line keeps its 11 fields, nothing
# reaches a terminal raw.
python3 -c '
import sys
data = open(sys.argv[1], "rb").read().replace(b"Detector A, No 42", b"Det\x00ector\x1b[31m A\r\n\tNo&#7; 42", 1)
open(sys.argv[2], "wb").write(data)' "$fixtures/sound_en.html" "$work/in/controls.html"
run diary csv "@i/controls.html"
expect_rc 0 "csv controls.html"
python3 -c '
import csv, sys
raw = open(sys.argv[1], "rb").read()
bad = sorted({c for c in raw if c < 0x20 and c not in (9, 10, 13)})
lines = raw.split(b"\r\n")
assert lines[-1] == b"" and all(b"\n" not in l and b"\r" not in l for l in lines), "a line break inside a line"
rows = list(csv.reader(raw.decode("utf-8").splitlines()))
want = "Det\ufffdector\ufffd[31m A\ufffd\ufffd\tNo\ufffd 42, firmware 2.05"
assert not bad, "raw control bytes %r" % bad
assert all(len(r) == 11 for r in rows), "a line without 11 fields"
assert rows[1][10] == want, "instrument %r, not %r" % (rows[1][10], want)
' "$work/stdout.raw" || fail "csv controls.html: control characters not replaced (see above)"
run diary csv "@f/empty.html"
expect_rc 1 "csv empty"
expect_one_error_line "csv empty" "empty"
run diary csv "@f/cut_row.html"
expect_rc 1 "csv cut_row"
expect_one_error_line "csv cut_row" "diary repair"
if [ "$(id -u)" -ne 0 ] && [ "$mode" = native ]; then
    cp "$fixtures/sound_en.html" "$work/in/locked.html" && chmod 000 "$work/in/locked.html"
    run diary check "@i/locked.html"
    expect_rc 1 "check unreadable"
    expect_one_error_line "check unreadable" "cannot be opened"
fi

# 6. The files around an output. repair writes its copy under a new name of
#    its own beside OUT, so a file already called OUT.part (the input itself,
#    a hard link to it, a symbolic link to another file) is never written,
#    truncated or removed; the copy still holds every row.
repair_beside() {  # repair_beside WHAT DIARY OUT: a repair of cut_row into OUT
    run diary repair "$2" -o "$3"
    expect_rc 0 "$1"
    sed "s|$(name "$3" | sed 's/\\/\\\\/g')|FIXED|" "$work/stdout" >"$work/repair.out"
    cmp -s "$work/repair.out" "$fixtures/expected/cut_row.repair" ||
        fail "$1: report differs: $(diff "$work/repair.out" "$fixtures/expected/cut_row.repair" | head -5)"
    run diary check "$3"
    expect_rc 0 "$1: check of the copy"
}
mkdir -p "$work/out/part1" "$work/out/part2" "$work/out/part3"
cp "$fixtures/cut_row.html" "$work/out/part1/fixed.html.part"
repair_beside "repair of OUT.part into OUT" @w/part1/fixed.html.part @w/part1/fixed.html
cmp -s "$work/out/part1/fixed.html.part" "$fixtures/cut_row.html" || fail "repair of OUT.part into OUT: the input changed"
[ "$(ls "$work/out/part1" | tr '\n' ' ')" = "fixed.html fixed.html.part " ] ||
    fail "repair of OUT.part into OUT: left $(ls "$work/out/part1" | tr '\n' ' ')"
cp "$fixtures/cut_row.html" "$work/out/part2/diary.html"
ln "$work/out/part2/diary.html" "$work/out/part2/fixed.html.part"
repair_beside "repair with OUT.part a hard link to the input" @w/part2/diary.html @w/part2/fixed.html
cmp -s "$work/out/part2/diary.html" "$fixtures/cut_row.html" || fail "repair with OUT.part a hard link to the input: the input changed"
[ -e "$work/out/part2/fixed.html.part" ] || fail "repair with OUT.part a hard link to the input: the link was removed"
printf 'not for the copy\n' >"$work/out/part3/other.txt"
ln -s other.txt "$work/out/part3/fixed.html.part"
repair_beside "repair with OUT.part a symbolic link" @f/cut_row.html @w/part3/fixed.html
[ "$(cat "$work/out/part3/other.txt")" = "not for the copy" ] || fail "repair with OUT.part a symbolic link: wrote through it"
[ -L "$work/out/part3/fixed.html.part" ] || fail "repair with OUT.part a symbolic link: the link was removed"

# A name near the system's longest still leaves room for the temporary one.
long=$(printf 'l%.0s' $(seq 246)).csv
run diary csv @f/sound_en.html -o "@w/$long"
expect_rc 0 "csv -o a name of ${#long} bytes"
cmp -s "$work/out/$long" "$fixtures/expected/sound_en.csv" || fail "csv -o a name of ${#long} bytes: not the CSV"
[ "$(ls "$work/out" | grep -c '^lll')" -eq 1 ] || fail "csv -o a name of ${#long} bytes: left $(ls "$work/out" | grep '^lll')"

# An output that is the input by another name (a hard link) is refused, by
# every subcommand, as bad usage, as the same path is.
mkdir -p "$work/out/same"
cp "$fixtures/sound_en.html" "$work/out/same/diary.html"
ln "$work/out/same/diary.html" "$work/out/same/other.html"
ln "$work/out/same/diary.html" "$work/out/same/other.svg"  # plot writes only .svg names
for c in csv:2 repair:2 plot:2 report:2; do
    cmd=${c%:*}
    o=@w/same/other.html; [ $cmd = plot ] && o=@w/same/other.svg
    run diary $cmd @w/same/diary.html -o $o
    expect_rc ${c#*:} "$cmd onto a hard link to its input"
    expect_one_error_line "$cmd onto a hard link to its input" "diary itself"
done
cmp -s "$work/out/same/diary.html" "$fixtures/sound_en.html" || fail "outputs onto a hard link to the input: the input changed"
[ "$(ls "$work/out/same" | tr '\n' ' ')" = "diary.html other.html other.svg " ] ||
    fail "outputs onto a hard link to the input: left $(ls "$work/out/same" | tr '\n' ' ')"

# Only a new or an existing regular file is written: a folder (even an
# empty one), a FIFO, a link to either or to nothing is refused with one
# line, left as it is, and nothing else is left beside it. A FIFO is never
# waited on, as an input or as an output (timeout: a hang fails the case).
mkdir -p "$work/out/refused/empty" "$work/out/refused/empty.svg"
refused=(@w/refused/empty)
if [ "$mode" = native ]; then
    mkfifo "$work/out/refused/fifo" "$work/in/fifo.html" "$work/out/refused/fifo.svg"
    ln -s empty "$work/out/refused/to_folder"
    ln -s fifo "$work/out/refused/to_fifo"
    ln -s nothing "$work/out/refused/to_nothing"
    ln -s empty.svg "$work/out/refused/to_folder.svg"
    ln -s fifo.svg "$work/out/refused/to_fifo.svg"
    ln -s nothing.svg "$work/out/refused/to_nothing.svg"
    refused+=(@w/refused/fifo @w/refused/to_folder @w/refused/to_fifo @w/refused/to_nothing)
fi
listing() { (cd "$work/out/refused" && ls -l | awk '{print $1, $NF}'); }
before=$(listing)
for o in "${refused[@]}"; do
    for cmd in csv plot report repair; do
        oc=$o; [ $cmd = plot ] && oc=$o.svg
        launch_timeout=20 run diary $cmd @f/sound_en.html -o "$oc"
        expect_rc 1 "$cmd -o ${oc#@w/}"
        expect_one_error_line "$cmd -o ${oc#@w/}" "not a regular file\|to nothing"
    done
done
[ "$(listing)" = "$before" ] || fail "refused outputs: the folder changed: $(listing | tr '\n' ' ')"
if [ "$mode" = wine ]; then
    # Windows' own devices are told apart the same way.
    for cmd in csv report repair; do
        run diary $cmd @f/sound_en.html -o NUL
        expect_rc 1 "$cmd -o NUL"
        expect_one_error_line "$cmd -o NUL" "a device, not a regular file"
    done
    run diary plot @f/sound_en.html -o NUL
    expect_rc 2 "plot -o NUL"
    expect_one_error_line "plot -o NUL" "does not end in .svg"
fi
if [ "$mode" = native ]; then
    for cmd in csv check plot report repair; do
        out_arg=(-o @w/from_fifo.out)
        [ $cmd = plot ] && out_arg=(-o @w/from_fifo.out.svg)
        [ $cmd = check ] && out_arg=()
        launch_timeout=20 run diary $cmd @i/fifo.html "${out_arg[@]}"
        expect_rc 1 "$cmd of a FIFO"
        expect_one_error_line "$cmd of a FIFO" "FIFO"
        ls "$work/out/from_fifo.out"* >/dev/null 2>&1 && fail "$cmd of a FIFO: wrote an output"
    done
    # A link to a regular file: that file gets the result, the link stays.
    printf 'old\n' >"$work/out/target.csv"
    ln -s target.csv "$work/out/link.csv"
    run diary csv @f/sound_en.html -o @w/link.csv
    expect_rc 0 "csv -o a link to a regular file"
    [ -L "$work/out/link.csv" ] || fail "csv -o a link to a regular file: the link was replaced"
    cmp -s "$work/out/target.csv" "$fixtures/expected/sound_en.csv" || fail "csv -o a link to a regular file: its target is not the CSV"

    # Permission bits: repair's copy has the input's; a new file those the
    # umask leaves; an existing one keeps its own.
    mkdir -p "$work/out/modes"
    cp "$fixtures/cut_row.html" "$work/out/modes/private.html" && chmod 600 "$work/out/modes/private.html"
    mode_of() { stat -c %a "$work/out/modes/$1"; }
    expect_mode() {  # expect_mode WHAT FILE BITS
        [ "$(mode_of "$2")" = "$3" ] || fail "$1: mode $(mode_of "$2"), expected $3"
    }
    umask_was=$(umask)
    umask 022
    run diary repair @w/modes/private.html -o @w/modes/private.fixed.html
    expect_rc 0 "repair of a 0600 diary"
    expect_mode "repair of a 0600 diary under umask 022" private.fixed.html 600
    chmod 640 "$work/out/modes/private.html"
    printf 'old\n' >"$work/out/modes/existing.html" && chmod 604 "$work/out/modes/existing.html"
    umask 077
    run diary repair @w/modes/private.html -o @w/modes/existing.html
    expect_rc 0 "repair over an existing file"
    expect_mode "repair of a 0640 diary over a 0604 file" existing.html 640
    for m in 022:644 027:640 077:600; do
        umask ${m%:*}
        for e in csv:csv svg:plot html:report; do
            run diary ${e#*:} @f/sound_en.html -o @w/modes/new-${m%:*}.${e%:*}
            expect_rc 0 "${e#*:} under umask ${m%:*}"
        done
        for e in csv svg html; do expect_mode "a new .$e under umask ${m%:*}" new-${m%:*}.$e ${m#*:}; done
    done
    printf 'old\n' >"$work/out/modes/kept.csv" && chmod 660 "$work/out/modes/kept.csv"
    umask 077
    run diary csv @f/sound_en.html -o @w/modes/kept.csv
    umask "$umask_was"
    expect_mode "csv over an existing 0660 file under umask 077" kept.csv 660
    cmp -s "$work/out/modes/kept.csv" "$fixtures/expected/sound_en.csv" || fail "csv over an existing file: not the CSV"
fi

# Ended from outside in the middle of a run (natively SIGTERM, and Ctrl-C
# and SIGHUP take the same way; under Wine Ctrl-C, which is SIGINT to the
# Wine process): the folder holds the whole result or nothing, never a
# half-written file. A gigabyte of nothing (sparse) between the rows and the
# footer keeps the run going well past the signal, sent once the temporary
# file is there.
head -c -22 "$fixtures/sound_en.html" >"$work/in/long.html" && truncate -s +1G "$work/in/long.html" &&
    printf '</table></body></html>' >>"$work/in/long.html"
run diary plot @f/sound_en.html -o @w/int-whole.svg
cp "$fixtures/expected/sound_en.csv" "$work/out/int-whole.csv"
interrupted=0
for cmd in csv plot; do
    mkdir -p "$work/out/int-$cmd"
    ext=$cmd; [ $cmd = plot ] && ext=svg
    run diary $cmd @i/long.html -o "@w/int-$cmd/out.$ext" &
    job=$!
    for _ in $(seq 100); do
        [ -n "$(ls -A "$work/out/int-$cmd")" ] && break
        sleep 0.1
    done
    if [ "$mode" = native ]; then
        pkill -TERM -P $job -x "$(basename "$cli" | cut -c1-15)"
    else
        pkill -INT -f "dosilink-cli\.exe diary $cmd I:.long\.html"
    fi
    wait $job
    left=$(ls -A "$work/out/int-$cmd" | tr '\n' ' ')
    case $left in
        "") interrupted=$((interrupted + 1)) ;;
        "out.$ext ") cmp -s "$work/out/int-$cmd/out.$ext" "$work/out/int-whole.$ext" || fail "$cmd ended from outside: left a part" ;;
        *) fail "$cmd ended from outside: left $left" ;;
    esac
done
[ $interrupted -gt 0 ] || echo "note: every run was done before it was ended; the case showed little"
rm -f "$work/in/long.html"

# 7. Usage: exit 2 and one line; --help on every subcommand.
run diary csv
expect_rc 2 "csv without a diary"
expect_one_error_line "csv without a diary"
run diary check "@f/sound_en.html" "@f/sound_ru.html"
expect_rc 2 "check of two files"
run diary repair "@f/cut_row.html"
expect_rc 2 "repair without -o"
run diary csv --bogus "@f/sound_en.html"
expect_rc 2 "csv --bogus"
for cmd in csv check repair; do
    run diary $cmd --help
    expect_rc 0 "$cmd --help"
    grep -q "DIARY" "$work/stdout" || fail "$cmd --help: no usage"
done

if [ $failures -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all diary CLI cases passed ($mode)"
