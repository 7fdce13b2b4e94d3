#!/usr/bin/env bash
# diary csv's filters (--mode, --from, --to) and its spreadsheet form
# (--excel, read back by pandas), and diary sample (sound, every mode in both
# languages, the same bytes every run and in both builds, --rows bounds,
# refusals), natively or as dosilink-cli.exe under Wine.
#
#   diary_csv_sample.sh native CLI FIXTURES WORK
#   diary_csv_sample.sh wine CLI.exe FIXTURES WORK TEMPLATE_PREFIX
#
# Exits 0 when every case passed.
. "$(dirname "$0")/diary_bench.sh" "$@"
pandas_python=/usr/bin/python3  # Debian's, where python3-pandas lives


out=$work/out

# The default sample's bytes: the same on every run and in both builds.
SAMPLE_SHA256=bb087341c257d1aa806e0fc12ea1ed41d7ac7948306e0d3030dc3929c62f59a1

# 1. sample: written, sound, deterministic.
run diary sample "@w/sample.html"
expect_rc 0 "sample"
[ -s "$work/stderr" ] && fail "sample: stderr not empty: $(cat "$work/stderr")"
run diary check "@w/sample.html"
expect_rc 0 "check of the sample"
grep -q "^sound: 2880 records; the program accepts the file" "$work/stdout" || fail "check of the sample: $(cat "$work/stdout")"
run diary sample "@w/sample2.html"
cmp -s "$out/sample.html" "$out/sample2.html" || fail "sample: two runs differ"
sum=$(sha256sum <"$out/sample.html" | cut -d' ' -f1)
[ "$sum" = "$SAMPLE_SHA256" ] || fail "sample: sha256 $sum, expected $SAMPLE_SHA256 (content changed, or the builds differ)"

# 2. Every mode in both languages, the Russian head, a description row in
#    each language, red rows; at the least --rows too.
for rows in default 10 11; do
    f=sample-$rows.html
    if [ $rows = default ]; then f=sample.html; else run diary sample "@w/$f" --rows $rows; expect_rc 0 "sample --rows $rows"; fi
    text=$(iconv -f WINDOWS-1251 -t UTF-8 "$out/$f")
    for word in Scan Gamma Dose Alpha Beta Поиск Гамма Доза Альфа Бета; do
        grep -q "<td>$word</td>" <<<"$text" || fail "sample $rows: no $word row"
    done
    grep -q '<title>Журнал</title>' <<<"$text" || fail "sample $rows: no Russian head"
    [ "$(grep -o '<td colspan = "7"><p>' <<<"$text" | wc -l)" -eq 2 ] || fail "sample $rows: not two description rows"
    { grep -q '<p>[^<]*номер' <<<"$text" && grep -q '<p>[^<]*number' <<<"$text"; } ||
        fail "sample $rows: descriptions not in both languages"
    want=$rows; [ $rows = default ] && want=2880
    run diary check "@w/$f"
    expect_rc 0 "check of sample $rows"
    grep -q "^sound: $want records" "$work/stdout" || fail "check of sample $rows: $(cat "$work/stdout")"
done
grep -q 'color: #FF0000' "$out/sample.html" || fail "sample: no red rows"
grep -q 'mSv/h' "$out/sample.html" || fail "sample: no Gamma row in mSv/h"

# 3. --rows out of bounds or no number: usage, one line, nothing written.
for rows in 9 0 -5 1000001 abc 1e3 12x ''; do
    run diary sample "@w/bad-rows.html" --rows "$rows"
    expect_rc 2 "sample --rows '$rows'"
    expect_one_error_line "sample --rows '$rows'" "is not a number of rows (10 to 1000000)"
    [ -e "$out/bad-rows.html" ] && fail "sample --rows '$rows': wrote a file" && rm -f "$out/bad-rows.html"
done
run diary sample
expect_rc 2 "sample without OUT"

# 4. Refusals: an existing file is never written over (it may be the real
#    diary), an empty one is; a folder, a missing folder.
printf 'my own diary' >"$out/existing.html"
run diary sample "@w/existing.html"
expect_rc 1 "sample over an existing file"
expect_one_error_line "sample over an existing file" "not overwritten"
[ "$(cat "$out/existing.html")" = "my own diary" ] || fail "sample over an existing file: it changed"
: >"$out/empty.html"
run diary sample "@w/empty.html" --rows 10
expect_rc 0 "sample over an empty file"
cmp -s "$out/empty.html" "$out/sample-10.html" || fail "sample over an empty file: not the sample"
mkdir -p "$out/folder.html"
run diary sample "@w/folder.html"
expect_rc 1 "sample onto a folder"
expect_one_error_line "sample onto a folder" "folder"
run diary sample "@w/no/such/folder/s.html"
expect_rc 1 "sample into a missing folder"
expect_one_error_line "sample into a missing folder"
if [ "$mode" = native ]; then
    mkfifo "$out/fifo.html"
    launch_timeout=10 run diary sample "@w/fifo.html"
    expect_rc 1 "sample onto a FIFO"
    expect_one_error_line "sample onto a FIFO" "FIFO"
    ln -s "$out/nowhere" "$out/dangling.html"
    run diary sample "@w/dangling.html"
    expect_rc 1 "sample onto a dangling link"
    [ -e "$out/nowhere" ] && fail "sample onto a dangling link: created its target"
fi
ls "$out" | grep -Eq '\.html\.[A-Za-z0-9]{6}$' && fail "a temporary file left: $(ls "$out")"

# 5. csv's filters on the sample against the same filter applied to the
#    plain CSV by awk (the time column is zero-padded ISO, so text order is
#    time order). --to with a date alone runs to the end of that day.
run diary csv "@w/sample.html" -o "@w/all.csv"
expect_rc 0 "csv of the sample"
tr -d '\r' <"$out/all.csv" >"$work/all.lf"
pick() {  # pick MODE FROM TO: the plain CSV's lines kept ('' for no bound)
    awk -F, -v m="$1" -v f="$2" -v t="$3" \
        'NR == 1 || ((m == "" || $3 == m) && (f == "" || $2 >= f) && (t == "" || $2 <= t))' "$work/all.lf"
}
# Each line: the mode, from and to kept | the options.
while IFS='|' read -r want_mode want_from want_to options; do
    [ -z "$options" ] && continue
    # The Windows build reads its arguments in the ANSI code page, which
    # under this Wine holds no Cyrillic: the Russian names are native only.
    [ "$mode" = wine ] && printf '%s' "$options" | LC_ALL=C grep -q '[^ -~]' && continue
    # shellcheck disable=SC2086
    run diary csv "@w/sample.html" $options
    expect_rc 0 "csv $options"
    pick "$want_mode" "$want_from" "$want_to" >"$work/want"
    [ "$(wc -l <"$work/want")" -gt 1 ] || fail "csv $options: the case keeps no rows (a bad case)"
    cmp -s "$work/want" "$work/stdout" ||
        fail "csv $options: $(wc -l <"$work/stdout") lines, expected $(wc -l <"$work/want"): $(diff "$work/want" "$work/stdout" | head -3)"
    [ -s "$work/stderr" ] && fail "csv $options: stderr: $(cat "$work/stderr")"
done <<'CASES'
Gamma|||--mode Gamma
Gamma|||--mode gamma
Gamma|||--mode Гамма
Gamma|||--mode 1
Scan|||--mode Поиск
Scan|||--mode 0
Dose|||--mode DOSE
Dose|||--mode Доза
Alpha|||--mode 3
Beta|||--mode бета
|2026-12-02T00:00:00|2026-12-02T23:59:59|--from 2026-12-02 --to 2026-12-02
|2026-12-01T12:30:00|2026-12-01T12:31:30|--from 2026-12-01T12:30 --to 2026-12-01T12:31:30
|2026-12-03T00:00:00||--from 2026-12-03
||2026-12-01T08:10:00|--to 2026-12-01T08:10
Beta|2026-12-02T00:00:00|2026-12-02T23:59:59|--mode Beta --from 2026-12-02 --to 2026-12-02
CASES
# The date alone takes the day's last minute in.
run diary csv "@w/sample.html" --from 2026-12-02 --to 2026-12-02
tail -n 1 "$work/stdout" | grep -q '^[0-9]*,2026-12-02T23:59:00,' ||
    fail "--to a date: the day's last record missing: $(tail -n 1 "$work/stdout")"
# Nothing matches: the header alone, exit 0, a line saying so.
for options in "--from 2030-01-01" "--to 2020-01-01" "--mode Alpha --from 2026-12-01T08:00 --to 2026-12-01T08:01"; do
    # shellcheck disable=SC2086
    run diary csv "@w/sample.html" $options
    expect_rc 0 "csv $options (no match)"
    [ "$(cat "$work/stdout")" = "$(head -n 1 "$work/all.lf")" ] ||
        fail "csv $options (no match): not the header alone: $(head -c 300 "$work/stdout")"
    expect_one_error_line "csv $options (no match)" "no records of the mode and time asked"
done
# Bad filters: usage, nothing written.
for options in "--mode Neutron" "--mode 5" "--from yesterday" "--to 2026-13-01" "--from 2026-12-02 --to 2026-12-01"; do
    # shellcheck disable=SC2086
    run diary csv "@w/sample.html" $options -o "@w/bad.csv"
    expect_rc 2 "csv $options"
    expect_one_error_line "csv $options"
    [ -e "$out/bad.csv" ] && fail "csv $options: wrote a file" && rm -f "$out/bad.csv"
done

# 6. --excel: read by pandas as a decimal-comma spreadsheet, the same
#    numbers and texts as the plain CSV; BOM and CRLF; on the fixtures with
#    nan, inf, huge values and quoted instruments, and on the sample.
for d in "@f/sound_en.html" "@f/sound_ru.html" "@w/sample.html"; do
    b=$(basename "${d#@?/}" .html)
    run diary csv "$d" -o "@w/$b.plain.csv"
    run diary csv "$d" --excel -o "@w/$b.excel.csv"
    expect_rc 0 "csv --excel $b"
    "$pandas_python" "$here/csv_excel_pandas.py" "$out/$b.plain.csv" "$out/$b.excel.csv" >"$work/pandas" 2>&1 ||
        fail "csv --excel $b: $(cat "$work/pandas")"
done
# A description a spreadsheet would run as a formula stays text there.
sed 's/<p>Detection block/<p>=2+3 block/' "$out/sample-10.html" >"$out/formula.html"
run diary csv "@w/formula.html" -o "@w/formula.plain.csv"
run diary csv "@w/formula.html" --excel -o "@w/formula.excel.csv"
expect_rc 0 "csv --excel of a formula"
grep -q '^6;2026-12-01 10:05:00;Gamma;.*;"'"'"'=2+3 block VRX-660SE , number KT 1001 , produced 24/03/15 , firmware 1.07"'$'\r$' \
    "$out/formula.excel.csv" || fail "--excel: a formula-like description not made text: $(sed -n 7p "$out/formula.excel.csv")"
grep -q ',"=2+3 block\|,=2+3 block' "$out/formula.plain.csv" || fail "plain csv: the description changed"
"$pandas_python" "$here/csv_excel_pandas.py" "$out/formula.plain.csv" "$out/formula.excel.csv" >"$work/pandas" 2>&1 ||
    fail "csv --excel formula: $(cat "$work/pandas")"
head -c 120 "$out/sound_en.excel.csv" | grep -q $'^\xef\xbb\xbfnumber;time;mode;value;unit;normalized_value;' ||
    fail "--excel: header"
# A comma in a text stays, unquoted; a number gets the decimal comma.
grep -q $'^2;2026-12-22 08:02:52;Gamma;1,23;Sv/h;1230000;\xc2\xb5Sv/h;;12;1;Detector A, No 42, firmware 2.05\r$' \
    "$out/sound_en.excel.csv" || fail "--excel: row 2 is not as a spreadsheet wants it: $(sed -n 3p "$out/sound_en.excel.csv")"
# The filters apply to --excel alike, on standard output too.
run diary csv "@w/sample.html" --excel --mode Dose --from 2026-12-02 --to 2026-12-02
expect_rc 0 "csv --excel with filters"
tail -n +2 "$work/stdout" | grep -vq '^[0-9]*;2026-12-02 [0-9:]*;Dose;' && fail "csv --excel with filters: other rows kept"
[ "$(tail -n +2 "$work/stdout" | wc -l)" -eq "$(pick Dose 2026-12-02T00:00:00 2026-12-02T23:59:59 | tail -n +2 | wc -l)" ] ||
    fail "csv --excel with filters: not the rows of the plain CSV's filter"
run diary csv --help
for o in --mode --from --to --excel; do grep -q -- "$o" "$work/stdout" || fail "csv --help: no $o"; done
run diary sample --help
grep -q -- "--rows" "$work/stdout" || fail "sample --help: no --rows"

if [ $failures -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all csv filter, --excel and sample cases passed ($mode)"
