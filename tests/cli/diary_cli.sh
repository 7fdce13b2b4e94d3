#!/usr/bin/env bash
# dosilink-cli's diary subcommands (csv, check, repair) on the committed
# fixtures and on bad input, natively or as dosilink-cli.exe under Wine; the
# same table of cases either way.
#
#   diary_cli.sh native CLI FIXTURES WORK
#   diary_cli.sh wine CLI.exe FIXTURES WORK TEMPLATE_PREFIX
#
# Under Wine the fixtures are drive F: and the work folder drive W: of one
# prefix kept for the whole run. Exits 0 when every case passed.
set -u
mode=$1 cli=$2 fixtures=$(cd "$3" && pwd) work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work/out" "$work/in" || exit 1
work=$(cd "$work" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Paths as the program names them: @f/NAME a fixture, @w/NAME a work file,
# @i/NAME a generated input.
if [ "$mode" = wine ]; then
    . "$here/../../scripts/lib/wine.sh"
    wine_make_template "$5" || exit 1
    prefix=$(wine_new_prefix "$5") || exit 1
    trap 'wine_teardown "$prefix"' EXIT
    wine_map_drive "$prefix" f fixed "$fixtures" && wine_map_drive "$prefix" w fixed "$work/out" &&
        wine_map_drive "$prefix" i fixed "$work/in" && wine_apply_drives "$prefix" && wine_start_server "$prefix" || exit 1
    name() { case $1 in @f/*) echo "F:\\${1#@f/}" ;; @w/*) echo "W:\\${1#@w/}" ;; @i/*) echo "I:\\${1#@i/}" ;; *) echo "$1" ;; esac; }
    launch() { wine_exec "$prefix" "$cli" "$@"; }
else
    name() { case $1 in @f/*) echo "$fixtures/${1#@f/}" ;; @w/*) echo "$work/out/${1#@w/}" ;; @i/*) echo "$work/in/${1#@i/}" ;; *) echo "$1" ;; esac; }
    launch() { "$cli" "$@"; }
fi
host() { case $1 in @f/*) echo "$fixtures/${1#@f/}" ;; @w/*) echo "$work/out/${1#@w/}" ;; @i/*) echo "$work/in/${1#@i/}" ;; esac; }

# run ARGS...: stdout in $work/stdout (CR LF of a Windows console made LF),
# stderr in $work/stderr, exit code in $rc.
run() {
    local args=() a
    for a in "$@"; do args+=("$(name "$a")"); done
    launch "${args[@]}" >"$work/stdout.raw" 2>"$work/stderr.raw"
    rc=$?
    tr -d '\r' <"$work/stdout.raw" >"$work/stdout"
    tr -d '\r' <"$work/stderr.raw" >"$work/stderr"
}
expect_rc() {  # expect_rc N WHAT
    [ "$rc" -eq "$1" ] || fail "$2: exit code $rc, expected $1 (stderr: $(head -c 300 "$work/stderr"))"
}
expect_one_error_line() {  # expect_one_error_line WHAT [TEXT]
    local lines
    lines=$(wc -l <"$work/stderr")
    [ "$lines" -eq 1 ] || fail "$1: $lines lines on stderr, expected one: $(head -c 300 "$work/stderr")"
    [ -z "${2:-}" ] || grep -q -- "$2" "$work/stderr" || fail "$1: stderr lacks '$2': $(cat "$work/stderr")"
}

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

# 2. check: findings and verdict of every fixture, exit 0 only when sound.
for f in "$fixtures"/*.html "$fixtures"/*.txt; do
    n=${f##*/}
    run diary check "@f/$n"
    want=1
    case $n in sound_*) want=0 ;; esac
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
expect_rc 1 "check of repaired numbering"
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
    [ $rc -eq 0 ] || [ $rc -eq 1 ] || fail "$cmd tags.html: exit code $rc"
done
# A year of nine digits (as a clock set by hand could write) compares, and
# prints, without overflow.
python3 -c '
import sys
data = open(sys.argv[1], "rb").read().replace(b"22.12.2026", b"22.12.999999999", 1)
open(sys.argv[2], "wb").write(data)' "$fixtures/sound_en.html" "$work/in/far_year.html"
run diary check "@i/far_year.html"
expect_rc 1 "check far_year.html"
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

# 6. Usage: exit 2 and one line; --help on every subcommand.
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
